"""The C# binding, bindings/dotnet/Varnolo.cs, made from the interface.

It carries what a .NET program needs to call the library directly and what
the hand-written Register class (bindings/dotnet/Register.cs) takes from the
rulebook:

- the records as structs of the same names and sizes (packed to 1 byte);
  every char array is a byte array in the library's code page with a string
  property beside it (`name` and `Name`), so that the bytes are right on
  every runtime;
- the control-tape callback as a delegate;
- `Native`: every function under its C name, with a second form taking bytes
  for its texts and buffers, and one taking IntPtr where a pointer passed by
  reference may be NULL;
- the header's constants and the result texts;
- `LibraryText`: strings to and from the library's code page;
- `Rules`: every document's timeouts and argument ranges, the sale check's
  limits and the verdict's timings and sentences.

Nothing here is typed in by hand: it all comes from `interface.load()`."""

from __future__ import annotations

import codecs
import math
from typing import Dict, List, Sequence

from .interface import Arg, CType, Function, Interface, Record

# The C# type of each scalar of the interface.
_SCALARS: Dict[str, str] = {
    "uint8_t": "byte",
    "uint16_t": "ushort",
    "int32_t": "int",
    "uint32_t": "uint",
    "double": "double",
    "char": "byte",
    "ResultCode": "int",
    "void": "void",
}
_CALLBACK = "ControlTapeCallback"
_KEYWORDS = frozenset(
    "abstract as base bool break byte case catch char checked class const continue decimal default "
    "delegate do double else enum event explicit extern false finally fixed float for foreach goto if "
    "implicit in int interface internal is lock long namespace new null object operator out override "
    "params private protected public readonly ref return sbyte sealed short sizeof stackalloc static "
    "string struct switch this throw true try typeof uint ulong unchecked unsafe ushort using virtual "
    "void volatile while".split()
)
# Bytes 0x80..0xFF of a code page, for the tables of LibraryText.
_UPPER_HALF = bytes(range(0x80, 0x100))
# The register's own status bytes, passed up as result codes.
_STATUS_LOW, _STATUS_HIGH = 1, 255

_INDENT = "    "


# ---- words and literals -------------------------------------------------------------


def _pascal(name: str) -> str:
    """"report-x" -> "ReportX", "registeredAnyway" -> "RegisteredAnyway"."""
    parts = name.replace("_", "-").split("-")
    return "".join(p[:1].upper() + p[1:] for p in parts if p)


def _identifier(name: str) -> str:
    return "@" + name if name in _KEYWORDS else name


def _string(text: str) -> str:
    """A C# string literal; everything outside printable ASCII escaped, so
    that the file is plain ASCII."""
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif " " <= ch <= "~":
            out.append(ch)
        elif ord(ch) > 0xFFFF:
            out.append(f"\\U{ord(ch):08x}")
        else:
            out.append(f"\\u{ord(ch):04x}")
    return '"' + "".join(out) + '"'


def _double(value: float) -> str:
    if math.isnan(value):
        return "double.NaN"
    if math.isinf(value):
        return "double.PositiveInfinity" if value > 0 else "double.NegativeInfinity"
    text = repr(float(value))
    return text if any(c in text for c in ".eE") else text + ".0"


def _xml(text: str) -> str:
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def _doc(tag: str, text: str, indent: str, attribute: str = "") -> List[str]:
    """A one-tag XML doc comment; nothing for an empty text."""
    text = " ".join(text.split())
    if not text:
        return []
    return [f"{indent}/// <{tag}{attribute}>{_xml(text)}</{tag}>"]


def _upper_half(code_page: str) -> str:
    """The characters of bytes 0x80..0xFF in `code_page`, U+FFFD where it has none."""
    decoder = codecs.lookup(code_page)
    return "".join(decoder.decode(bytes([b]), errors="replace")[0] for b in _UPPER_HALF)


# ---- records ------------------------------------------------------------------------


def _field_lines(record: Record) -> List[str]:
    indent = _INDENT * 2
    lines: List[str] = []
    for f in record.fields:
        lines += _doc("summary", f.doc, indent)
        name = _identifier(f.name)
        if f.type.length is None:
            lines.append(f"{indent}public {_SCALARS[f.type.base]} {name};")
            continue
        lines.append(f"{indent}[MarshalAs(UnmanagedType.ByValArray, SizeConst = {f.type.length})]")
        lines.append(f"{indent}public {_SCALARS[f.type.base]}[] {name};")
        if f.type.base == "char":
            prop = _pascal(f.name)
            lines += [
                "",
                f"{indent}/// <summary>{_xml(f.name)} as text, in the library's code page (LibraryText); "
                f"a longer text is cut to {f.type.length - 1} bytes.</summary>",
                f"{indent}public string {prop}",
                f"{indent}{{",
                f"{indent}{_INDENT}get {{ return LibraryText.Decode({name}); }}",
                f"{indent}{_INDENT}set {{ {name} = LibraryText.ToField(value, {f.type.length}); }}",
                f"{indent}}}",
            ]
        lines.append("")
    if lines and not lines[-1]:
        lines.pop()
    return lines


def _record(record: Record) -> List[str]:
    indent = _INDENT
    summary = f"{record.summary} {record.size} bytes.".strip()
    return [
        *_doc("summary", summary, indent),
        f"{indent}[StructLayout(LayoutKind.Sequential, Pack = 1, CharSet = CharSet.Ansi)]",
        f"{indent}public struct {record.name}",
        f"{indent}{{",
        *_field_lines(record),
        f"{indent}}}",
        "",
    ]


def _callback() -> List[str]:
    indent = _INDENT
    return [
        f"{indent}/// <summary>Called once per control-tape entry; return nonzero to go on, 0 to stop. "
        "The entry is valid only during the call. Keep the delegate alive (a field, or GC.KeepAlive) "
        "until the enumeration has returned.</summary>",
        f"{indent}[UnmanagedFunctionPointer(CallingConvention.StdCall)]",
        f"{indent}public delegate int {_CALLBACK}(ref ControlTapeEntry entry, int user);",
        "",
    ]


# ---- functions ----------------------------------------------------------------------

# How a function is declared: its C form, its texts as bytes, or its NULL pointers as IntPtr.
_PLAIN, _BYTES, _NULL = "plain", "bytes", "null"


def _counted(function: Function, index: int) -> bool:
    """A record pointer followed by its count is an array of records."""
    args = function.args
    return index + 1 < len(args) and args[index + 1].name == "count"


def _written_only(function: Function) -> bool:
    """The getters (CRGet...) only write through their pointers: `out`.
    Every other pointer the library may read as well: `ref` (the checks
    truncate their lines in place)."""
    return function.name.startswith("CRGet")


def _parameter(function: Function, index: int, form: str) -> str:
    arg = function.args[index]
    t: CType = arg.type
    name = _identifier(arg.name)
    if t.base == _CALLBACK:
        return f"{_CALLBACK} {name}"
    if t.is_text:
        return f"byte[] {name}" if form == _BYTES else f"string {name}"
    if t.is_buffer:
        return f"[Out] byte[] {name}" if form == _BYTES else f"StringBuilder {name}"
    if not t.pointer:
        return f"{_SCALARS.get(t.base, t.base)} {name}"
    if _null_pointer(arg) and form == _NULL:
        return f"IntPtr {name}"
    cs = _SCALARS.get(t.base, t.base)
    if t.const:
        return f"[In] ref {cs} {name}"
    if _counted(function, index):
        return f"[In, Out] {cs}[] {name}"
    return f"{'out' if _written_only(function) else 'ref'} {cs} {name}"


def _null_pointer(arg: Arg) -> bool:
    """A pointer that may be NULL and that C# passes by reference: its NULL
    form takes IntPtr (texts and buffers take null as they are)."""
    return arg.nullable and arg.type.pointer and not (arg.type.is_text or arg.type.is_buffer)


def _forms(function: Function) -> List[str]:
    forms = [_PLAIN]
    if any(a.type.is_text or a.type.is_buffer for a in function.args):
        forms.append(_BYTES)
    if any(_null_pointer(a) for a in function.args):
        forms.append(_NULL)
    return forms


def _c_signature(function: Function) -> str:
    params = ", ".join(f"{a.type.text} {a.name}" for a in function.args) or "void"
    return f"{function.returns.text} {function.name}({params})"


def _param_doc(arg: Arg, form: str) -> str:
    doc = arg.doc
    if arg.type.is_buffer:
        doc += (
            f" At least {arg.size} bytes; the library writes a NUL-terminated text in its code page "
            "(LibraryText.Decode)." if form == _BYTES
            else f" Give it a capacity of at least {arg.size}."
        )
    elif arg.type.is_text and form == _BYTES:
        doc += " NUL-terminated, in the library's code page (LibraryText.ToCString)."
    if _null_pointer(arg):
        doc += " IntPtr.Zero for NULL." if form == _NULL else " For NULL use the form that takes IntPtr."
    elif arg.nullable:
        doc += " null for NULL."
    return doc


def _results_text(function: Function) -> str:
    """ "0: done. 257: size is NULL." (a `when` that names its codes itself
    is kept as it is: "1 to 255: the register's own status byte")."""
    rows = []
    for r in function.results:
        when = r.when.strip().rstrip(".")
        rows.append((when if when.startswith(f"{r.code} ") else f"{r.code}: {when}") + ".")
    return " ".join(rows)


def _function(function: Function, form: str) -> List[str]:
    indent = _INDENT * 2
    lines = _doc("summary", function.summary, indent)
    for arg in function.args:
        lines += _doc("param", _param_doc(arg, form), indent, f' name="{arg.name}"')
    remarks = f"C: {_c_signature(function)}; ordinal {function.ordinal}."
    if form == _PLAIN and any(a.type.is_text or a.type.is_buffer for a in function.args):
        remarks += (
            " Its texts are marshalled in the runtime's ANSI encoding: the system's ANSI code page "
            "on Windows, but UTF-8 outside Windows (mono, .NET), which the library misreads: there use "
            "the form with bytes and LibraryText."
        )
    results = _results_text(function)
    if results:
        remarks += " Results: " + results
    lines += _doc("remarks", remarks, indent)
    params = ", ".join(_parameter(function, i, form) for i in range(len(function.args)))
    returns = _SCALARS[function.returns.base]
    lines += [
        f"{indent}[DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi,",
        f"{indent}    ExactSpelling = true, BestFitMapping = false)]",
        f"{indent}public static extern {returns} {function.name}({params});",
        "",
    ]
    return lines


def _buffer_bytes(iface: Interface, indent: str) -> List[str]:
    """The bytes each char* buffer needs, by its function's name (and the
    argument's, where a function had more than one)."""
    lines = [
        f"{indent}/// <summary>The bytes the buffer of each function needs.</summary>",
        f"{indent}public static class BufferBytes",
        f"{indent}{{",
    ]
    for function in iface.functions:
        buffers = [a for a in function.args if a.type.is_buffer]
        for arg in buffers:
            name = function.name if len(buffers) == 1 else f"{function.name}_{arg.name}"
            lines.append(f"{indent}{_INDENT}public const int {name} = {arg.size};")
    return lines + [f"{indent}}}", ""]


def _native(iface: Interface) -> List[str]:
    indent = _INDENT
    lines = [
        f"{indent}/// <summary>",
        f"{indent}/// The library's {len(iface.functions)} functions under their C names. Every one returns a "
        "result code (0: done; Results) unless its remarks say otherwise.",
        f"{indent}/// The library is not thread-safe: call it from one thread at a time.",
        f"{indent}/// </summary>",
        f"{indent}public static class Native",
        f"{indent}{{",
        f"{indent}{_INDENT}/// <summary>Varnolo.dll on Windows; elsewhere map it to libvarnolo.so.1 "
        "(a dllmap on mono).</summary>",
        f"{indent}{_INDENT}public const string Library = \"Varnolo\";",
        "",
        *_buffer_bytes(iface, indent + _INDENT),
    ]
    for group in iface.groups:
        lines.append(f"{indent}{_INDENT}// ---- {group} ----")
        lines.append("")
        for function in (f for f in iface.functions if f.group == group):
            for form in _forms(function):
                lines += _function(function, form)
    lines[-1:] = [f"{indent}}}", ""]
    return lines


# ---- constants and texts ------------------------------------------------------------


def _is_unsigned(group: str, values: Dict[str, int]) -> bool:
    return group.endswith(("Flags", "Bits")) or any(v > 0x7FFFFFFF for v in values.values())


def _constants(iface: Interface) -> List[str]:
    indent = _INDENT
    lines: List[str] = []
    for group, values in iface.constants.items():
        if group == "results":
            continue  # with their texts, in Results
        unsigned = _is_unsigned(group, values)
        lines += [f"{indent}/// <summary>The header's {_xml(group)}.</summary>",
                  f"{indent}public static class {_pascal(group)}", f"{indent}{{"]  # fmt: skip
        for name, value in sorted(values.items(), key=lambda item: item[1]):
            text = f"0x{value:X}u" if unsigned else str(value)
            lines.append(f"{indent}{_INDENT}public const {'uint' if unsigned else 'int'} {name} = {text};")
        lines += [f"{indent}}}", ""]
    return lines


def _results(iface: Interface) -> List[str]:
    indent, inner = _INDENT, _INDENT * 2
    lines = [
        f"{indent}/// <summary>Result codes and their texts, as varnolo_text.h words them.</summary>",
        f"{indent}public static class Results",
        f"{indent}{{",
    ]
    for name, value in sorted(iface.constants.get("results", {}).items(), key=lambda item: item[1]):
        lines.append(f"{inner}public const int {name} = {value};")
    lines += [
        "",
        f"{inner}/// <summary>The text for a register's own status byte ({_STATUS_LOW} to {_STATUS_HIGH}).</summary>",
        f"{inner}public const string RegisterStatusText = {_string(iface.register_status_text)};",
        f"{inner}/// <summary>The text for any other code.</summary>",
        f"{inner}public const string UnknownText = {_string(iface.unknown_text)};",
        "",
        f"{inner}/// <summary>A result code in words.</summary>",
        f"{inner}public static string Text(int code)",
        f"{inner}{{",
        f"{inner}{_INDENT}switch (code)",
        f"{inner}{_INDENT}{{",
    ]
    for row in iface.results:
        lines.append(f"{inner}{_INDENT * 2}case {row.code}: return {_string(row.text)};")
    lines += [
        f"{inner}{_INDENT}}}",
        f"{inner}{_INDENT}return code >= {_STATUS_LOW} && code <= {_STATUS_HIGH} ? RegisterStatusText : UnknownText;",
        f"{inner}}}",
        f"{indent}}}",
        "",
    ]
    return lines


# ---- texts --------------------------------------------------------------------------

_LIBRARY_TEXT = """\
    /// <summary>
    /// Strings to and from the bytes the library takes and gives. On Windows these are the
    /// system's ANSI code page, which the library converts to the register's own. Elsewhere
    /// the library takes {library}, as the DLL on a Russian Windows, whatever the runtime
    /// calls ANSI (mono marshals "ANSI" strings as UTF-8 outside Windows, which the library
    /// would misread byte by byte).
    /// </summary>
    public static class LibraryText
    {{
        /// <summary>What the library takes outside Windows.</summary>
        public const string LibraryCodePage = {library_literal};
        /// <summary>What the register prints and stores.</summary>
        public const string RegisterCodePage = {register_literal};

        // The characters of bytes 0x80 to 0xFF; U+FFFD where the page has none.
        const string LibraryUpperHalf = {library_half};
        const string RegisterUpperHalf = {register_half};
        const char NoCharacter = '\\ufffd';
        const byte Unknown = (byte)'?';

        static readonly bool OnWindows = Environment.OSVersion.Platform == PlatformID.Win32NT;

        /// <summary>The text's bytes without a terminator; a character without a form becomes '?'.</summary>
        public static byte[] Encode(string text)
        {{
            text = text ?? "";
            return OnWindows ? EncodeAnsi(text) : EncodeTable(text);
        }}

        /// <summary>The text's bytes and a NUL: what a const char* argument takes.</summary>
        public static byte[] ToCString(string text)
        {{
            byte[] bytes = Encode(text);
            Array.Resize(ref bytes, bytes.Length + 1);
            return bytes;
        }}

        /// <summary>A record's char array of `size` bytes: the text cut to size - 1 bytes, then zeros.</summary>
        public static byte[] ToField(string text, int size)
        {{
            byte[] bytes = Encode(text);
            byte[] field = new byte[size];
            Array.Copy(bytes, field, Math.Min(bytes.Length, size - 1));
            return field;
        }}

        /// <summary>The text in `bytes` up to the first NUL; "" for null.</summary>
        public static string Decode(byte[] bytes)
        {{
            if (bytes == null) return "";
            int length = Array.IndexOf(bytes, (byte)0);
            if (length < 0) length = bytes.Length;
            return OnWindows ? DecodeAnsi(bytes, length) : DecodeTable(bytes, length);
        }}

        /// <summary>
        /// The first character of `text` that the library's code page lacks, else the first
        /// that the register's lacks (it would print a '?'); null when there is none.
        /// </summary>
        public static string Unprintable(string text)
        {{
            return FirstWithout(text, InLibraryPage) ?? FirstWithout(text, InRegisterPage);
        }}

        static string FirstWithout(string text, Func<string, bool> has)
        {{
            for (int i = 0; i < text.Length; i++)
            {{
                string character = char.IsSurrogatePair(text, i) ? text.Substring(i, 2) : text.Substring(i, 1);
                if (!has(character)) return character;
                i += character.Length - 1;
            }}
            return null;
        }}

        static bool InLibraryPage(string character)
        {{
            if (character.Length != 1) return false;
            if (OnWindows) return DecodeAnsi(EncodeAnsi(character), -1) == character;
            return character[0] < 0x80 || (character[0] != NoCharacter && LibraryUpperHalf.IndexOf(character[0]) >= 0);
        }}

        static bool InRegisterPage(string character)
        {{
            return character.Length == 1
                && (character[0] < 0x80 || (character[0] != NoCharacter && RegisterUpperHalf.IndexOf(character[0]) >= 0));
        }}

        static byte[] EncodeTable(string text)
        {{
            byte[] bytes = new byte[text.Length];
            for (int i = 0; i < text.Length; i++)
            {{
                char c = text[i];
                int upper = c == NoCharacter ? -1 : LibraryUpperHalf.IndexOf(c);
                bytes[i] = c < 0x80 ? (byte)c : upper >= 0 ? (byte)(0x80 + upper) : Unknown;
            }}
            return bytes;
        }}

        static string DecodeTable(byte[] bytes, int length)
        {{
            char[] chars = new char[length];
            for (int i = 0; i < length; i++)
                chars[i] = bytes[i] < 0x80 ? (char)bytes[i] : LibraryUpperHalf[bytes[i] - 0x80];
            return new string(chars);
        }}

        // The runtime's ANSI conversion is the system's ANSI code page on Windows.
        static byte[] EncodeAnsi(string text)
        {{
            IntPtr native = Marshal.StringToHGlobalAnsi(text);
            try
            {{
                int length = 0;
                while (Marshal.ReadByte(native, length) != 0) length++;
                byte[] bytes = new byte[length];
                Marshal.Copy(native, bytes, 0, length);
                return bytes;
            }}
            finally
            {{
                Marshal.FreeHGlobal(native);
            }}
        }}

        static string DecodeAnsi(byte[] bytes, int length)
        {{
            if (length < 0) length = bytes.Length;
            if (length == 0) return "";
            GCHandle pinned = GCHandle.Alloc(bytes, GCHandleType.Pinned);
            try
            {{
                return Marshal.PtrToStringAnsi(pinned.AddrOfPinnedObject(), length);
            }}
            finally
            {{
                pinned.Free();
            }}
        }}
    }}
"""


def _library_text(iface: Interface) -> List[str]:
    pages = iface.rulebook["codePages"]
    text = _LIBRARY_TEXT.format(
        library=_xml(pages["library"]),
        library_literal=_string(pages["library"]),
        register_literal=_string(pages["register"]),
        library_half=_string(_upper_half(pages["library"])),
        register_half=_string(_upper_half(pages["register"])),
    )
    return text.splitlines() + [""]


# ---- rules --------------------------------------------------------------------------

_RULE_TYPES = """\
    /// <summary>A number argument: Low to High with at most Decimals decimals.</summary>
    public sealed class NumberRule
    {
        public readonly string Field;
        public readonly double Low, High;
        public readonly int Decimals;
        /// <summary>What the number is ("currency units").</summary>
        public readonly string Meaning;
        /// <summary>"pieces": for a line or an entry sold by whole pieces; "" otherwise.</summary>
        public readonly string When;
        /// <summary>The allowed values in words: "0 to 99999.99, at most 2 decimals".</summary>
        public readonly string Range;

        public NumberRule(string field, double low, double high, int decimals, string meaning, string when, string range)
        {
            Field = field; Low = low; High = high; Decimals = decimals; Meaning = meaning; When = when; Range = range;
        }
    }

    /// <summary>A text argument: at most MaxBytes bytes in the library's code page, every
    /// character printable; Digits: exactly MaxBytes digits, or empty.</summary>
    public sealed class TextRule
    {
        public readonly string Field;
        public readonly int MaxBytes;
        public readonly bool Digits;

        public TextRule(string field, int maxBytes, bool digits)
        {
            Field = field; MaxBytes = maxBytes; Digits = digits;
        }
    }

    /// <summary>One document: what it is called, the C function that prints it, how long the
    /// register may take, and its arguments in the function's order.</summary>
    public sealed class DocumentRule
    {
        /// <summary>"receipt", "cash-in", "report-x": the name the tool, the service and the journal use.</summary>
        public readonly string Kind;
        /// <summary>What people read: "sale check".</summary>
        public readonly string Title;
        public readonly string Function;
        public readonly int RunTimeoutBaseMs, RunTimeoutPerLineMs;
        /// <summary>Whether the control tape tells if a failed call was registered.</summary>
        public readonly bool JudgedByTape;
        /// <summary>CRReport's kind; 0 for the other documents.</summary>
        public readonly int ReportKind;
        readonly NumberRule[] numbers;
        readonly TextRule[] texts;

        public DocumentRule(string kind, string title, string function, int runTimeoutBaseMs, int runTimeoutPerLineMs,
                            bool judgedByTape, int reportKind, NumberRule[] numbers, TextRule[] texts)
        {
            Kind = kind; Title = title; Function = function; RunTimeoutBaseMs = runTimeoutBaseMs;
            RunTimeoutPerLineMs = runTimeoutPerLineMs; JudgedByTape = judgedByTape; ReportKind = reportKind;
            this.numbers = numbers; this.texts = texts;
        }

        public IList<NumberRule> Numbers { get { return Array.AsReadOnly(numbers); } }
        public IList<TextRule> Texts { get { return Array.AsReadOnly(texts); } }

        /// <summary>How long the register may take to print it, with `lines` lines.</summary>
        public int RunTimeoutMs(int lines = 1)
        {
            return RunTimeoutBaseMs + RunTimeoutPerLineMs * lines;
        }

        /// <summary>The rule of a number; `when` "pieces" for a quantity of whole pieces.</summary>
        public NumberRule Number(string field, string when = "")
        {
            foreach (NumberRule rule in numbers)
                if (rule.Field == field && rule.When == when) return rule;
            throw new KeyNotFoundException("the " + Title + " has no number " + field + (when == "" ? "" : " when " + when));
        }

        public TextRule Text(string field)
        {
            foreach (TextRule rule in texts)
                if (rule.Field == field) return rule;
            throw new KeyNotFoundException("the " + Title + " has no text " + field);
        }
    }
"""


def _number_rule(n: dict) -> str:
    return (
        f"new NumberRule({_string(n['field'])}, {_double(n['low'])}, {_double(n['high'])}, {int(n['decimals'])}, "
        f"{_string(n['meaning'])}, {_string(n['when'])}, {_string(n['range'])})"
    )


def _text_rule(t: dict) -> str:
    return f"new TextRule({_string(t['field'])}, {int(t['maxBytes'])}, {'true' if t['digits'] else 'false'})"


def _array(kind: str, items: Sequence[str], indent: str) -> str:
    if not items:
        return f"new {kind}[0]"
    inner = indent + _INDENT
    return f"new {kind}[]\n{indent}{{\n" + "".join(f"{inner}{item},\n" for item in items) + f"{indent}}}"


def _document(d: dict, indent: str) -> List[str]:
    numbers = _array("NumberRule", [_number_rule(n) for n in d["numbers"]], indent + _INDENT)
    texts = _array("TextRule", [_text_rule(t) for t in d["texts"]], indent + _INDENT)
    return [
        f"{indent}/// <summary>The {_xml(d['title'])} ({_xml(d['function'])}).</summary>",
        f"{indent}public static readonly DocumentRule {_pascal(d['kind'])} = new DocumentRule(",
        f"{indent}{_INDENT}{_string(d['kind'])}, {_string(d['title'])}, {_string(d['function'])}, "
        f"{int(d['runTimeoutMs'])}, {int(d['runTimeoutPerLineMs'])}, {'true' if d['judgedByTape'] else 'false'}, "
        f"{int(d['reportKind'])},",
        f"{indent}{_INDENT}{numbers},",
        f"{indent}{_INDENT}{texts});",
        "",
    ]


def _rules(iface: Interface) -> List[str]:
    book = iface.rulebook
    indent, inner = _INDENT, _INDENT * 2
    sale, verdict = book["saleCheck"], book["verdict"]
    lines = _RULE_TYPES.splitlines() + [
        "",
        f"{indent}/// <summary>What the register accepts and how long it may take: the rulebook every "
        "face of Varnolo holds arguments to.</summary>",
        f"{indent}public static class Rules",
        f"{indent}{{",
    ]
    for d in book["documents"]:
        lines += _document(d, inner)
    kinds = ", ".join(_pascal(d["kind"]) for d in book["documents"])
    lines += [
        f"{inner}/// <summary>Every document, in the rulebook's order.</summary>",
        f"{inner}public static readonly IList<DocumentRule> Documents = Array.AsReadOnly(new DocumentRule[] {{ {kinds} }});",
        "",
        f"{inner}/// <summary>A document by its kind (\"cash-in\").</summary>",
        f"{inner}public static DocumentRule Document(string kind)",
        f"{inner}{{",
        f"{inner}{_INDENT}foreach (DocumentRule document in Documents)",
        f"{inner}{_INDENT}{_INDENT}if (document.Kind == kind) return document;",
        f"{inner}{_INDENT}throw new KeyNotFoundException(\"the rulebook has no document \" + kind);",
        f"{inner}}}",
        "",
        f"{inner}/// <summary>The most lines of a sale check.</summary>",
        f"{inner}public const int MaxLines = {int(sale['maxLines'])};",
        f"{inner}/// <summary>The largest sum of one sale line (quantity x price, with its raise and discount).</summary>",
        f"{inner}public const double MaxLineSum = {_double(sale['maxLineSum'])};",
        "",
        f"{inner}/// <summary>One tape-count read's timeout.</summary>",
        f"{inner}public const int CountReadTimeoutMs = {int(verdict['countReadTimeoutMs'])};",
        f"{inner}/// <summary>The pause between two tape-count reads.</summary>",
        f"{inner}public const int QuietPauseMs = {int(verdict['quietPauseMs'])};",
        f"{inner}/// <summary>The longest a quiet line takes to show itself.</summary>",
        f"{inner}public const int QuietWindowMs = {int(verdict['quietWindowMs'])};",
        f"{indent}}}",
        "",
        f"{indent}/// <summary>The verdict's sentences, with {{document}}, {{before}} and {{after}} to fill in.</summary>",
        f"{indent}public static class VerdictWords",
        f"{indent}{{",
    ]
    for key, words in verdict["words"].items():
        lines.append(f"{inner}public const string {_pascal(key)} = {_string(words)};")
    lines += [f"{indent}}}", ""]
    return lines


# ---- the file -----------------------------------------------------------------------

_HEAD = """\
// Varnolo for .NET: the library's C interface (records, functions, constants,
// result texts) and the rulebook's data.
// Made by bindings/generate from bindings/interface.toml; do not edit.
// <auto-generated/>
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace Varnolo
{"""


def render(iface: Interface) -> str:
    body: List[str] = []
    for record in iface.records.values():
        body += _record(record)
    body += _callback()
    body += _native(iface)
    body += _constants(iface)
    body += _results(iface)
    body += _library_text(iface)
    body += _rules(iface)
    while body and not body[-1]:
        body.pop()
    return "\n".join([_HEAD, *body, "}", ""])
