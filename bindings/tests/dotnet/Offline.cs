// What the C# binding says about itself, for test_dotnet.py to hold against the
// C compiler, the library and the other faces. One mode per run:
//   layout              records' sizes and offsets, each function's 32-bit argument
//                       bytes and whether the library exports it, the constants, and
//                       the texts of the result codes given as arguments
//   verdicts            verdict cases on a virtual clock, read from standard input
//   refusals            rulebook checks, read from standard input
//   texts               texts to the library's bytes and back, from standard input
// Standard input and output are UTF-8, one case a line, fields split by tabs.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using Varnolo;

static class Offline
{
    static TextWriter output;

    static int Main(string[] args)
    {
        output = new StreamWriter(Console.OpenStandardOutput(), new UTF8Encoding(false)) { NewLine = "\n" };
        var input = new StreamReader(Console.OpenStandardInput(), new UTF8Encoding(false));
        switch (args[0])
        {
            case "layout": Layout(args); break;
            case "verdicts": Verdicts(input); break;
            case "refusals": Refusals(input); break;
            case "texts": Texts(input); break;
            default: Console.Error.WriteLine("unknown mode " + args[0]); return 2;
        }
        output.Flush();
        return 0;
    }

    static void Print(params object[] fields)
    {
        var texts = new string[fields.Length];
        for (int i = 0; i < fields.Length; i++) texts[i] = Text(fields[i]);
        output.WriteLine(string.Join("\t", texts));
    }

    static string Text(object value)
    {
        if (value == null) return "null";
        if (value is bool) return (bool)value ? "true" : "false";
        return Convert.ToString(value, CultureInfo.InvariantCulture);
    }

    // ---- layout ---------------------------------------------------------------------

    static void Layout(string[] args)
    {
        Assembly binding = typeof(Native).Assembly;
        foreach (Type type in binding.GetTypes())
        {
            if (type.Namespace != "Varnolo" || !type.IsValueType || type.IsEnum || !type.IsPublic) continue;
            Print("size", type.Name, Marshal.SizeOf(type));
            foreach (FieldInfo field in type.GetFields(BindingFlags.Public | BindingFlags.Instance))
                Print("offset", type.Name + "." + field.Name, Marshal.OffsetOf(type, field.Name).ToInt32());
        }
        foreach (MethodInfo method in typeof(Native).GetMethods(BindingFlags.Public | BindingFlags.Static))
        {
            if ((method.Attributes & MethodAttributes.PinvokeImpl) == 0) continue;
            string exported;
            try
            {
                Marshal.Prelink(method);
                exported = "exported";
            }
            catch (EntryPointNotFoundException)
            {
                exported = "missing";
            }
            Print("function", method.Name, StackBytes(method), exported);
        }
        foreach (Type type in binding.GetTypes())
        {
            if (type.Namespace != "Varnolo" || !type.IsAbstract || !type.IsSealed) continue; // static classes
            foreach (FieldInfo field in type.GetFields(BindingFlags.Public | BindingFlags.Static))
                if (field.IsLiteral && field.Name.StartsWith("CR_"))
                    Print("constant", field.Name, field.GetRawConstantValue());
        }
        for (int i = 1; i < args.Length; i++)
        {
            int code = int.Parse(args[i], CultureInfo.InvariantCulture);
            Print("text", code, Results.Text(code));
        }
    }

    // The bytes a 32-bit caller pushes: 4 for anything passed by address, a value's own
    // size rounded up to 4.
    static int StackBytes(MethodInfo method)
    {
        int total = 0;
        foreach (ParameterInfo parameter in method.GetParameters())
        {
            Type type = parameter.ParameterType;
            bool byAddress = type.IsByRef || type.IsArray || type == typeof(string) || type == typeof(StringBuilder)
                || type == typeof(IntPtr) || typeof(Delegate).IsAssignableFrom(type);
            total += byAddress ? 4 : (Marshal.SizeOf(type) + 3) / 4 * 4;
        }
        return total;
    }

    // ---- verdicts -------------------------------------------------------------------

    // The count reads of a case in order, on a clock of whole milliseconds: a read takes
    // readMs, one without an answer the whole count-read timeout, a pause its length.
    sealed class VirtualLine : IClock
    {
        readonly Queue<int[]> reads = new Queue<int[]>();
        readonly int readMs;

        public VirtualLine(string reads, int readMs)
        {
            this.readMs = readMs;
            foreach (string read in reads.Split(','))
            {
                string[] parts = read.Split(':');
                this.reads.Enqueue(new[] { int.Parse(parts[0]), int.Parse(parts[1]) });
            }
        }

        public long NowMs { get; set; }
        public int ReadsLeft { get { return reads.Count; } }

        public void Pause(int milliseconds) { NowMs += milliseconds; }

        public int Read(out ushort count)
        {
            if (reads.Count == 0) throw new InvalidOperationException("one count read too many");
            int[] read = reads.Dequeue();
            NowMs += read[0] == Results.CR_ERR_NO_REPLY ? Rules.CountReadTimeoutMs : readMs;
            count = (ushort)read[1];
            return read[0];
        }
    }

    // First line: readMs and the document's kind. Then per case: name, runTimeoutMs, the
    // run's result and milliseconds, the reads ("0:4,259:0").
    static void Verdicts(TextReader input)
    {
        string[] head = input.ReadLine().Split('\t');
        int readMs = int.Parse(head[0]);
        string title = Rules.Document(head[1]).Title;
        string line;
        while ((line = input.ReadLine()) != null)
        {
            string[] c = line.Split('\t');
            var virtualLine = new VirtualLine(c[4], readMs);
            int runs = 0;
            Func<int> run = () =>
            {
                runs++;
                virtualLine.NowMs += int.Parse(c[3]);
                return int.Parse(c[2]);
            };
            DocumentOutcome outcome = DocumentVerdict.Run(virtualLine.Read, run, int.Parse(c[1]), virtualLine);
            Print(c[0], outcome.Sent, outcome.Registered, outcome.Result, outcome.TapeCountBefore, outcome.TapeCountAfter,
                  virtualLine.ReadsLeft, runs, virtualLine.NowMs, DocumentVerdict.Sentence(title, outcome));
        }
    }

    // ---- refusals -------------------------------------------------------------------

    // Per line: "number" kind field when value, "text" kind field value, or "sum"
    // quantity price raise discount. Prints the fault, or "-" when there is none.
    static void Refusals(TextReader input)
    {
        string line;
        while ((line = input.ReadLine()) != null)
        {
            string[] c = line.Split('\t');
            string fault;
            if (c[0] == "number")
                fault = RuleCheck.Number(Rules.Document(c[1]).Number(c[2], c[3]), Number(c[4]));
            else if (c[0] == "text")
                fault = RuleCheck.Text(Rules.Document(c[1]).Text(c[2]), c[3]);
            else
                fault = RuleCheck.LineSum(Number(c[1]), Number(c[2]), Number(c[3]), Number(c[4]));
            Print(fault ?? "-");
        }
    }

    static double Number(string text)
    {
        switch (text)
        {
            case "nan": return double.NaN;
            case "inf": return double.PositiveInfinity;
            case "-inf": return double.NegativeInfinity;
            default: return double.Parse(text, CultureInfo.InvariantCulture);
        }
    }

    // ---- texts ----------------------------------------------------------------------

    // Per line a text; prints its bytes in hex, the first character the register could
    // not print ("-" for none), and the text the bytes read back as.
    static void Texts(TextReader input)
    {
        string line;
        while ((line = input.ReadLine()) != null)
        {
            byte[] bytes = LibraryText.Encode(line);
            Print(BitConverter.ToString(bytes).Replace("-", "").ToLowerInvariant(),
                  LibraryText.Unprintable(line) ?? "-", LibraryText.Decode(bytes));
        }
    }
}
