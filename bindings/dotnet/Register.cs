// Varnolo for .NET: one session with the register, its settings and a working
// day's documents, with every argument held to the rulebook before anything
// is sent and, when a document fails, the verdict on whether it was
// registered all the same. Goes with Varnolo.cs (the generated interface).
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.Threading;

namespace Varnolo
{
    // ---- clock ------------------------------------------------------------------------

    /// <summary>The time the verdict counts in and the pause between two tape-count reads.
    /// Register takes the system's; a test gives one that does not sleep.</summary>
    public interface IClock
    {
        /// <summary>Milliseconds of a steady clock.</summary>
        long NowMs { get; }

        void Pause(int milliseconds);
    }

    /// <summary>The system's steady clock; Pause sleeps.</summary>
    public sealed class SystemClock : IClock
    {
        public static readonly SystemClock Instance = new SystemClock();
        static readonly Stopwatch Watch = Stopwatch.StartNew();

        SystemClock() { }

        public long NowMs { get { return Watch.ElapsedMilliseconds; } }

        public void Pause(int milliseconds) { Thread.Sleep(milliseconds); }
    }

    // ---- verdict ----------------------------------------------------------------------

    /// <summary>Reads the control tape's entry count (CRGetNumOfShoppings); returns the result code.</summary>
    public delegate int CountRead(out ushort count);

    /// <summary>What became of a document call, before it is put in words.</summary>
    public sealed class DocumentOutcome
    {
        /// <summary>The call's result; when it was not sent, the count read's.</summary>
        public int Result { get; internal set; }
        /// <summary>False: the count could not be read first, so nothing was sent.</summary>
        public bool Sent { get; internal set; }
        /// <summary>True registered, false not, null nobody can tell.</summary>
        public bool? Registered { get; internal set; }
        /// <summary>The count before; null when it could not be read.</summary>
        public int? Before { get; internal set; }
        /// <summary>The count once the line was quiet after a failure; null when none came.</summary>
        public int? Settled { get; internal set; }

        /// <summary>The count before, null when the document was not sent.</summary>
        public int? TapeCountBefore { get { return Sent ? Before : null; } }

        /// <summary>The settled count after a failure that could be judged; null on success,
        /// when not sent, and when nobody can tell.</summary>
        public int? TapeCountAfter
        {
            get { return !Sent || Result == Results.CR_OK || Registered == null ? null : Settled; }
        }
    }

    /// <summary>
    /// Was a document registered although its call failed? The rules every face of Varnolo
    /// follows (the varnolo tool, the service, the Python package):
    /// 1. Before the call, read the tape count (once more if that fails). When it cannot be
    ///    read the document is not sent: a failure could never be judged.
    /// 2. After a failure, read the count again and again, a pause apart, until two reads in
    ///    a row succeed and agree. The wait ends at what is left of the document's run
    ///    timeout (counted from the call's start) plus the quiet window, counted from the
    ///    failure; a read that finds no session ends it at once.
    /// 3. A settled count larger than before: registered; equal: not; none, or a smaller
    ///    one (the tape was closed meanwhile): nobody can tell.
    /// </summary>
    public static class DocumentVerdict
    {
        /// <summary>Reads the count, runs the document and, after any failure, decides.</summary>
        public static DocumentOutcome Run(CountRead read, Func<int> run, int runTimeoutMs, IClock clock)
        {
            ushort before;
            int code = read(out before);
            if (code != Results.CR_OK) code = read(out before);
            if (code != Results.CR_OK)
                return new DocumentOutcome { Result = code, Sent = false, Registered = false };
            long started = clock.NowMs;
            int result = run();
            if (result == Results.CR_OK)
                return new DocumentOutcome { Result = result, Sent = true, Registered = true, Before = before };
            long failed = clock.NowMs;
            long left = Math.Max(0, runTimeoutMs - (failed - started));
            int? after = SettledCount(read, failed + left + Rules.QuietWindowMs, clock);
            return new DocumentOutcome
            {
                Result = result, Sent = true, Registered = Judge(before, after), Before = before, Settled = after,
            };
        }

        /// <summary>The count once two successful reads in a row, a pause apart, agree; null
        /// when that does not happen by `deadlineMs` or a read finds no session.</summary>
        public static int? SettledCount(CountRead read, long deadlineMs, IClock clock)
        {
            int? previous = null;
            while (true)
            {
                ushort count;
                int code = read(out count);
                if (code == Results.CR_OK && previous == count) return count;
                previous = code == Results.CR_OK ? (int?)count : null; // a failed read starts the agreement over
                if (code == Results.CR_ERR_PORT_CLOSED || clock.NowMs >= deadlineMs) return null;
                clock.Pause(Rules.QuietPauseMs);
            }
        }

        /// <summary>True when the tape grew, false when it did not, null when unknown.</summary>
        public static bool? Judge(int before, int? after)
        {
            if (after == null || after < before) return null;
            return after > before;
        }

        /// <summary>A document's verdict in words, as every face words it.</summary>
        public static string Sentence(string title, DocumentOutcome outcome)
        {
            string words;
            if (outcome.Registered == true)
                words = outcome.Result == Results.CR_OK ? VerdictWords.Printed : VerdictWords.RegisteredAnyway;
            else if (outcome.Registered == false)
                words = outcome.Sent ? VerdictWords.NotRegistered : VerdictWords.NotSent;
            else
                words = outcome.Settled == null ? VerdictWords.Unknown : VerdictWords.TapeClosed;
            return Fill(words, title, outcome.Before, outcome.Settled);
        }

        /// <summary>A report's or the shift close's outcome, which the tape does not judge: true
        /// printed, null when the register fell silent (look at the paper), false refused.</summary>
        public static bool? PaperRegistered(int result)
        {
            if (result == Results.CR_OK) return true;
            if (result == Results.CR_ERR_NO_REPLY || result == Results.CR_ERR_PORT_CLOSED) return null;
            return false;
        }

        public static string PaperSentence(string title, int result)
        {
            bool? printed = PaperRegistered(result);
            string words = printed == true ? VerdictWords.Printed
                : printed == null ? VerdictWords.PaperUnknown : VerdictWords.NotPrinted;
            return Fill(words, title, null, null);
        }

        static string Fill(string words, string title, int? before, int? after)
        {
            return words.Replace("{document}", title)
                .Replace("{before}", (before ?? 0).ToString(CultureInfo.InvariantCulture))
                .Replace("{after}", (after ?? 0).ToString(CultureInfo.InvariantCulture));
        }
    }

    /// <summary>The verdict on a failed document: whether the register registered it and the
    /// sentence every face of Varnolo says it in.</summary>
    public sealed class Verdict
    {
        public Verdict(bool? registered, string sentence, int? tapeCountBefore = null, int? tapeCountAfter = null)
        {
            Registered = registered;
            Sentence = sentence;
            TapeCountBefore = tapeCountBefore;
            TapeCountAfter = tapeCountAfter;
        }

        /// <summary>True: it is registered, do not repeat it. False: it is not, it may be
        /// repeated. Null: nobody can tell; check the tape (or the paper) before repeating it.</summary>
        public bool? Registered { get; private set; }
        public string Sentence { get; private set; }
        /// <summary>The tape count read before the document; null when it was not sent or the
        /// document is not judged by the tape.</summary>
        public int? TapeCountBefore { get; private set; }
        /// <summary>The settled count after the failure; null when nobody can tell.</summary>
        public int? TapeCountAfter { get; private set; }

        public static Verdict Of(string title, DocumentOutcome outcome)
        {
            return new Verdict(outcome.Registered, DocumentVerdict.Sentence(title, outcome),
                               outcome.TapeCountBefore, outcome.TapeCountAfter);
        }

        public override string ToString() { return Sentence; }
    }

    /// <summary>A call returned a result code other than 0. For a document (a check, the
    /// annulment, a report, the shift close) Verdict says whether it was registered all the
    /// same; for other calls it is null.</summary>
    public class VarnoloException : Exception
    {
        public VarnoloException(int code, string function, Verdict verdict = null, string why = null)
            : base(MessageOf(code, function, verdict, why))
        {
            Code = code;
            Function = function;
            Verdict = verdict;
        }

        /// <summary>The library's result code.</summary>
        public int Code { get; private set; }
        /// <summary>The code in words (Results.Text).</summary>
        public string Text { get { return Results.Text(Code); } }
        /// <summary>The C function that returned it.</summary>
        public string Function { get; private set; }
        public Verdict Verdict { get; private set; }

        static string MessageOf(int code, string function, Verdict verdict, string why)
        {
            string message = function + ": " + (why ?? Results.Text(code) + " (result " + code + ")");
            return verdict == null ? message : message + "; " + verdict.Sentence;
        }
    }

    // ---- the rulebook's checks --------------------------------------------------------

    /// <summary>Arguments held to the rulebook, with the messages every face gives:
    /// "amount 10.999 has more than 2 decimals (allowed: 0 to 99999.99, at most 2 decimals)".</summary>
    public static class RuleCheck
    {
        /// <summary>Null when `value` keeps to the rule, otherwise why not.</summary>
        public static string Number(NumberRule rule, double value)
        {
            string fault;
            if (double.IsNaN(value) || double.IsInfinity(value))
                fault = "is not a number";
            else if (!KeepsDecimals(value, rule.Decimals))
                fault = rule.Decimals == 0 ? "is not a whole number" : "has more than " + rule.Decimals + " decimals";
            else if (value < rule.Low || value > rule.High)
                fault = "is out of range";
            else
                return null;
            return rule.Field + " " + NumberText(value) + " " + fault + " (allowed: " + rule.Range + ")";
        }

        /// <summary>Null when a sale line's sum (quantity x price, with the raise added and the
        /// discount taken off) is at most the largest the register takes, otherwise why not.</summary>
        public static string LineSum(double quantity, double price, double raisePercent, double discountPercent)
        {
            double amount = quantity * price; // the register's own arithmetic, step by step
            double total = amount + (raisePercent - discountPercent) * amount * 0.01;
            if (amount <= Rules.MaxLineSum && total <= Rules.MaxLineSum) return null;
            return "the line's sum (quantity x price, with its raise and discount) " + NumberText(total)
                + " is above " + NumberText(Rules.MaxLineSum);
        }

        /// <summary>Null when `text` keeps to the rule, otherwise why not.</summary>
        public static string Text(TextRule rule, string text)
        {
            text = text ?? "";
            string quoted = rule.Field + " \"" + text + "\"";
            if (rule.Digits)
            {
                foreach (char c in text)
                    if (c < '0' || c > '9') return quoted + " is not " + rule.MaxBytes + " digits";
                return text.Length == 0 || text.Length == rule.MaxBytes ? null : quoted + " is not " + rule.MaxBytes + " digits";
            }
            if (text.IndexOf('\0') >= 0) return quoted + " holds a NUL character";
            string bad = LibraryText.Unprintable(text);
            if (bad != null) return quoted + " holds \"" + bad + "\", which the register cannot print";
            if (LibraryText.Encode(text).Length > rule.MaxBytes)
                return quoted + " is longer than " + rule.MaxBytes + " characters";
            return null;
        }

        /// <summary>Whether `x` has at most `decimals` decimals as the library keeps it: its
        /// nearest such number is itself.</summary>
        public static bool KeepsDecimals(double x, int decimals)
        {
            if (Math.Abs(x) >= 1e15) return true; // past every range, and whole in a double
            double scale = Math.Pow(10.0, decimals);
            return RoundHalfAway(x * scale) / scale == x;
        }

        // C's round(): halves away from zero.
        static double RoundHalfAway(double y)
        {
            if (double.IsNaN(y) || double.IsInfinity(y) || Math.Abs(y) >= 4503599627370496.0) return y;
            double whole = Math.Floor(Math.Abs(y));
            if (Math.Abs(y) - whole >= 0.5) whole += 1;
            return y < 0 ? -whole : whole;
        }

        /// <summary>A number as the messages show it: a whole number below 1e15 without a point,
        /// any other in its shortest form that reads back as the same double (fixed or with an
        /// exponent, whichever is shorter; fixed on a tie).</summary>
        public static string NumberText(double x)
        {
            if (double.IsNaN(x)) return "nan";
            if (double.IsInfinity(x)) return x > 0 ? "inf" : "-inf";
            if (x == Math.Truncate(x) && Math.Abs(x) < 1e15)
                return ((long)x).ToString(CultureInfo.InvariantCulture);
            string sign = x < 0 ? "-" : "";
            x = Math.Abs(x);
            string digits;
            int exponent;
            ShortestDigits(x, out digits, out exponent);
            string scientific = digits.Substring(0, 1) + (digits.Length > 1 ? "." + digits.Substring(1) : "")
                + "e" + (exponent < 0 ? "-" : "+") + Math.Abs(exponent).ToString("00", CultureInfo.InvariantCulture);
            string fixedForm;
            if (x == Math.Truncate(x))
                fixedForm = WholeDigits(x);
            else if (exponent < 0)
                fixedForm = "0." + new string('0', -exponent - 1) + digits;
            else
                fixedForm = digits.Substring(0, exponent + 1) + "." + digits.Substring(exponent + 1);
            return sign + (fixedForm.Length <= scientific.Length ? fixedForm : scientific);
        }

        // The fewest significant digits that read back as x (positive, finite), and the
        // power of ten of the first.
        static void ShortestDigits(double x, out string digits, out int exponent)
        {
            string form = null;
            for (int precision = 1; precision <= 17; precision++)
            {
                form = x.ToString("E" + (precision - 1), CultureInfo.InvariantCulture);
                if (double.Parse(form, CultureInfo.InvariantCulture) == x) break;
            }
            int e = form.IndexOf('E');
            digits = form.Substring(0, e).Replace(".", "").TrimEnd('0');
            if (digits.Length == 0) digits = "0";
            exponent = int.Parse(form.Substring(e + 1), CultureInfo.InvariantCulture);
        }

        // The exact decimal digits of a whole, positive double.
        static string WholeDigits(double x)
        {
            if (x < 9e18) return ((long)x).ToString(CultureInfo.InvariantCulture);
            long bits = BitConverter.DoubleToInt64Bits(x);
            int shift = (int)((bits >> 52) & 0x7FF) - 1075;
            long mantissa = (bits & 0xFFFFFFFFFFFFFL) | (1L << 52);
            var number = new List<int>(); // decimal digits, least significant first
            for (; mantissa > 0; mantissa /= 10) number.Add((int)(mantissa % 10));
            for (int i = 0; i < shift; i++)
            {
                int carry = 0;
                for (int d = 0; d < number.Count; d++)
                {
                    int doubled = number[d] * 2 + carry;
                    number[d] = doubled % 10;
                    carry = doubled / 10;
                }
                if (carry > 0) number.Add(carry);
            }
            var text = new char[number.Count];
            for (int d = 0; d < number.Count; d++) text[number.Count - 1 - d] = (char)('0' + number[d]);
            return new string(text);
        }
    }

    // ---- what the caller passes and gets back -------------------------------------------

    /// <summary>One line of a sale check. A line with a name, a barcode or sold by pieces makes
    /// the check an extended one (the configuration must allow extended checks).</summary>
    public sealed class SaleLine
    {
        public SaleLine(decimal quantity, decimal price)
        {
            Quantity = quantity;
            Price = price;
            Section = 1;
            Name = "";
            Barcode = "";
        }

        /// <summary>A weight or volume (up to 3 decimals), or whole pieces when ByPieces.</summary>
        public decimal Quantity { get; set; }
        /// <summary>Currency units, up to 2 decimals.</summary>
        public decimal Price { get; set; }
        /// <summary>1 to 16, not above the configuration's section count.</summary>
        public int Section { get; set; }
        /// <summary>0 no tax, 1 to 3 a tax rate.</summary>
        public int Tax { get; set; }
        /// <summary>Percent.</summary>
        public decimal Discount { get; set; }
        /// <summary>Percent.</summary>
        public decimal Raise { get; set; }
        /// <summary>Up to 15 characters the register can print.</summary>
        public string Name { get; set; }
        /// <summary>13 digits, or empty.</summary>
        public string Barcode { get; set; }
        public bool ByPieces { get; set; }

        public bool IsExtended { get { return !string.IsNullOrEmpty(Name) || !string.IsNullOrEmpty(Barcode) || ByPieces; } }
    }

    /// <summary>The register's six configuration settings.</summary>
    public sealed class Configuration
    {
        public Configuration() { SectionCount = 1; }

        public bool UseCashiers { get; set; }
        public bool Option02 { get; set; }
        public bool UseGoodsBase { get; set; }
        public bool ExtendedChecks { get; set; }
        public bool UseTaxes { get; set; }
        /// <summary>1 to 16.</summary>
        public int SectionCount { get; set; }

        internal static Configuration From(RegisterConfiguration record)
        {
            return new Configuration
            {
                UseCashiers = record.useCashiers != 0, Option02 = record.option02 != 0,
                UseGoodsBase = record.useGoodsBase != 0, ExtendedChecks = record.extendedChecks != 0,
                UseTaxes = record.useTaxes != 0, SectionCount = record.sectionCount,
            };
        }

        internal RegisterConfiguration ToRecord()
        {
            return new RegisterConfiguration
            {
                useCashiers = UseCashiers ? 1 : 0, option02 = Option02 ? 1 : 0,
                useGoodsBase = UseGoodsBase ? 1 : 0, extendedChecks = ExtendedChecks ? 1 : 0,
                useTaxes = UseTaxes ? 1 : 0, sectionCount = checked((byte)SectionCount), reserved = new byte[3],
            };
        }
    }

    /// <summary>One entry of the register's goods base.</summary>
    public sealed class GoodsItem
    {
        public GoodsItem(decimal price, string name = "", int section = 1, string barcode = "", int pieces = 0)
        {
            Price = price; Name = name; Section = section; Barcode = barcode; Pieces = pieces;
        }

        public decimal Price { get; private set; }
        public string Name { get; private set; }
        public int Section { get; private set; }
        /// <summary>13 digits, or empty.</summary>
        public string Barcode { get; private set; }
        /// <summary>0 weight, 1 pieces, 2 pieces with a computed check digit.</summary>
        public int Pieces { get; private set; }
    }

    /// <summary>Trade totals of the register, a cashier or a section: the 18 amounts and 11
    /// counters in the register's order (varnolo_labels.h names each position).</summary>
    public sealed class Totals
    {
        internal Totals(decimal[] amounts, int[] counters)
        {
            Amounts = Array.AsReadOnly(amounts);
            Counters = Array.AsReadOnly(counters);
        }

        public IList<decimal> Amounts { get; private set; }
        public IList<int> Counters { get; private set; }

        public decimal Sales { get { return Amounts[0]; } }
        public decimal CashSales { get { return Amounts[1]; } }
        public decimal NonCashSales { get { return Amounts[2]; } }
        public decimal Tax { get { return Amounts[3]; } }
        public decimal CashIn { get { return Amounts[6]; } }
        public decimal CashOut { get { return Amounts[7]; } }
        public decimal Annulled { get { return Amounts[10]; } }
        public int Checks { get { return Counters[0]; } }
        public int CheckLines { get { return Counters[1]; } }
    }

    /// <summary>The register's permission and lock flags.</summary>
    public sealed class RegisterState
    {
        internal RegisterState(uint bits) { Bits = bits; }

        public uint Bits { get; private set; }
        public bool DrawerAllowed { get { return (Bits & StateBits.CR_STATE_DRAWER_ALLOWED) != 0; } }
        public bool PrintingAllowed { get { return (Bits & StateBits.CR_STATE_PRINT_ALLOWED) != 0; } }
        public bool Locked { get { return (Bits & StateBits.CR_STATE_LOCKED) != 0; } }
    }

    // ---- the session ------------------------------------------------------------------

    /// <summary>
    /// A session with one register, from CRInitInterface to CRDestroyInterface (Dispose).
    /// The library allows one session per process. Calls from several threads wait for each
    /// other. Arguments that the rulebook refuses raise ArgumentException before anything is
    /// sent; a call the library fails raises VarnoloException.
    /// </summary>
    public sealed class Register : IDisposable
    {
        static readonly object Sessions = new object();
        static Register openSession;

        readonly object calls = new object();
        readonly IClock clock;
        bool open;

        /// <summary>Opens the session with register `registerNumber` on the port `port` selects:
        /// 0 COM1, any other value COM2 (outside Windows VARNOLO_COM1 and VARNOLO_COM2 name
        /// their devices). `clock`: what the verdict counts in; the system's by default.</summary>
        public Register(uint registerNumber = 1, int port = 0, IClock clock = null)
        {
            this.clock = clock ?? SystemClock.Instance;
            lock (Sessions)
            {
                if (openSession != null)
                    throw new InvalidOperationException(
                        "a register session is already open in this process (the library allows one): dispose it first");
                if (Native.CRInitInterface(registerNumber, port) != 1)
                    throw new VarnoloException(Results.CR_ERR_PORT_CLOSED, nameof(Native.CRInitInterface), null,
                        "no register number " + registerNumber + " answered on " + (port == 0 ? "COM1" : "COM2")
                        + " (is it connected, switched on and on the right port?)");
                open = true;
                openSession = this;
            }
        }

        /// <summary>Ends the session: unlocks the register, ends its session, closes the port.
        /// Disposing twice does nothing.</summary>
        public void Dispose()
        {
            lock (Sessions)
            {
                lock (calls)
                {
                    if (!open) return;
                    Native.CRDestroyInterface();
                    open = false;
                }
                if (openSession == this) openSession = null;
            }
        }

        public bool IsOpen { get { return open; } }

        /// <summary>The register number of this session.</summary>
        public uint Number { get { return Invoke(() => Native.CRGetCRNumber()); } }

        // ---- configuration and clock --------------------------------------------------

        /// <summary>The configuration, read from the register.</summary>
        public Configuration Configuration
        {
            get
            {
                var record = new RegisterConfiguration();
                Call(nameof(Native.CRGetConfiguration), () => Native.CRGetConfiguration(out record));
                return Configuration.From(record);
            }
        }

        /// <summary>Writes the settings that `flags` names (ConfigurationFlags; all by default).</summary>
        public void Configure(Configuration configuration, uint flags = ConfigurationFlags.CR_CFG_ALL)
        {
            var record = configuration.ToRecord();
            Call(nameof(Native.CRConfigureEx), () => Native.CRConfigureEx(ref record, flags));
        }

        /// <summary>The register's clock, to the second.</summary>
        public DateTime Clock
        {
            get
            {
                var time = new TimeDate();
                Call(nameof(Native.CRGetTimeDate), () => Native.CRGetTimeDate(out time));
                return new DateTime(time.year, time.month, time.day, time.hour, time.minute, time.second);
            }
            set
            {
                var time = new TimeDate
                {
                    day = (byte)value.Day, month = (byte)value.Month, year = (ushort)value.Year,
                    hour = (byte)value.Hour, minute = (byte)value.Minute, second = (byte)value.Second,
                };
                Call(nameof(Native.CRSetTimeDateRef), () => Native.CRSetTimeDateRef(ref time));
            }
        }

        public RegisterState State
        {
            get
            {
                uint bits = 0;
                Call(nameof(Native.CRGetState), () => Native.CRGetState(out bits));
                return new RegisterState(bits);
            }
        }

        // ---- texts, rates, cashiers -------------------------------------------------------

        /// <summary>The check header's text.</summary>
        public string Header
        {
            get { return ReadText(nameof(Native.CRGetHeader), Native.BufferBytes.CRGetHeader, b => Native.CRGetHeader(b)); }
            set { byte[] text = TextArgument("header", value); Call(nameof(Native.CRSetHeader), () => Native.CRSetHeader(text)); }
        }

        /// <summary>The check footer's text.</summary>
        public string Footer
        {
            get { return ReadText(nameof(Native.CRGetFooter), Native.BufferBytes.CRGetFooter, b => Native.CRGetFooter(b)); }
            set { byte[] text = TextArgument("footer", value); Call(nameof(Native.CRSetFooter), () => Native.CRSetFooter(text)); }
        }

        public string SectionName(int section)
        {
            return ReadText(nameof(Native.CRGetSectionName), Native.BufferBytes.CRGetSectionName,
                            b => Native.CRGetSectionName(b, (uint)section));
        }

        public void SetSectionName(int section, string name)
        {
            byte[] text = TextArgument("section name", name);
            Call(nameof(Native.CRSetSectionName), () => Native.CRSetSectionName(text, (uint)section));
        }

        public string CashierName(int cashier)
        {
            return ReadText(nameof(Native.CRGetCashierName), Native.BufferBytes.CRGetCashierName,
                            b => Native.CRGetCashierName(b, (uint)cashier));
        }

        public void SetCashierName(int cashier, string name)
        {
            byte[] text = TextArgument("cashier name", name);
            Call(nameof(Native.CRSetCashierName), () => Native.CRSetCashierName(text, (uint)cashier));
        }

        public string TaxName(int tax)
        {
            return ReadText(nameof(Native.CRGetTaxName), Native.BufferBytes.CRGetTaxName, b => Native.CRGetTaxName(b, (uint)tax));
        }

        public void SetTaxName(int tax, string name)
        {
            byte[] text = TextArgument("tax name", name);
            Call(nameof(Native.CRSetTaxName), () => Native.CRSetTaxName(text, (uint)tax));
        }

        /// <summary>The rate of tax 1 to 3, in percent.</summary>
        public decimal TaxRate(int tax)
        {
            double rate = 0;
            Call(nameof(Native.CRGetTaxVal), () => Native.CRGetTaxVal(out rate, (uint)tax));
            return Cents(rate);
        }

        public void SetTaxRate(int tax, decimal rate)
        {
            Call(nameof(Native.CRSetTaxVal), () => Native.CRSetTaxVal((double)rate, (uint)tax));
        }

        /// <summary>The current cashier, 1 to 8.</summary>
        public int Cashier
        {
            get
            {
                int cashier = 0;
                Call(nameof(Native.CRGetCurrentCashier), () => Native.CRGetCurrentCashier(out cashier));
                return cashier;
            }
            set { Call(nameof(Native.CRSetCurrentCashier), () => Native.CRSetCurrentCashier((uint)value)); }
        }

        // ---- goods base -----------------------------------------------------------------

        /// <summary>Entry `number` of the goods base; null when it is empty.</summary>
        public GoodsItem Goods(int number)
        {
            var entry = new GoodsEntry();
            int code = Invoke(() => Native.CRGetInternalGBEntry(out entry, (uint)number));
            if (code == Results.CR_ERR_GOODS_EMPTY) return null;
            if (code != Results.CR_OK) throw new VarnoloException(code, nameof(Native.CRGetInternalGBEntry));
            return new GoodsItem(Cents(entry.price), entry.Name.TrimEnd(' '), (int)entry.section, entry.Barcode, entry.byPieces);
        }

        public void SetGoods(int number, GoodsItem item)
        {
            Refuse(RuleCheck.Text(Rules.Receipt.Text("name"), item.Name));
            Refuse(RuleCheck.Text(Rules.Receipt.Text("barcode"), item.Barcode));
            var entry = new GoodsEntry
            {
                price = (double)item.Price, byPieces = item.Pieces, section = (uint)item.Section,
                Name = item.Name, Barcode = item.Barcode, reserved = new byte[2],
            };
            Call(nameof(Native.CRSetInternalGBEntry), () => Native.CRSetInternalGBEntry(ref entry, (uint)number));
        }

        /// <summary>Empties entry `number` of the goods base (the C call with a NULL entry).</summary>
        public void ClearGoods(int number)
        {
            Call(nameof(Native.CRSetInternalGBEntry), () => Native.CRSetInternalGBEntry(IntPtr.Zero, (uint)number));
        }

        // ---- documents ------------------------------------------------------------------

        /// <summary>Registers and prints a sale check. `paid`: the cash the customer gave (the
        /// register prints the change), null for exactly the sum. Every line is held to the
        /// rulebook first.</summary>
        public void Sell(IEnumerable<SaleLine> lines, decimal? paid = null, bool nonCash = false)
        {
            var all = new List<SaleLine>(lines);
            if (all.Count == 0) throw new ArgumentException("a check needs at least one line");
            if (all.Count > Rules.MaxLines) throw new ArgumentException("a check has at most " + Rules.MaxLines + " lines");
            for (int i = 0; i < all.Count; i++)
            {
                string fault = LineFault(all[i]);
                if (fault != null) throw new ArgumentException("line " + (i + 1) + ": " + fault);
            }
            if (paid != null) Refuse(RuleCheck.Number(Rules.Receipt.Number("paid"), (double)paid.Value));
            double paidAmount = (double)(paid ?? 0m);
            int paidGiven = paid != null ? 1 : 0, cashless = nonCash ? 1 : 0;
            uint count = (uint)all.Count;
            if (all.Exists(line => line.IsExtended))
            {
                CheckItemEx[] items = all.ConvertAll(ExtendedItem).ToArray();
                Document(Rules.Receipt, nameof(Native.CRCreateCheckEx),
                         () => Native.CRCreateCheckEx(items, count, paidAmount, paidGiven, cashless), all.Count);
            }
            else
            {
                CheckItem[] items = all.ConvertAll(Item).ToArray();
                Document(Rules.Receipt, Rules.Receipt.Function,
                         () => Native.CRCreateCheck(items, count, paidAmount, paidGiven, cashless), all.Count);
            }
        }

        /// <summary>Puts cash into the drawer (a cash-in check).</summary>
        public void CashIn(decimal amount)
        {
            Refuse(RuleCheck.Number(Rules.CashIn.Number("amount"), (double)amount));
            Document(Rules.CashIn, Rules.CashIn.Function, () => Native.CRCreateInputCheck((double)amount));
        }

        /// <summary>Takes cash out of the drawer (a cash-out check).</summary>
        public void CashOut(decimal amount)
        {
            Refuse(RuleCheck.Number(Rules.CashOut.Number("amount"), (double)amount));
            Document(Rules.CashOut, Rules.CashOut.Function, () => Native.CRCreateTakeoffCheck((double)amount));
        }

        public void Pack(int section, decimal amount)
        {
            Refuse(RuleCheck.Number(Rules.Pack.Number("section"), section));
            Refuse(RuleCheck.Number(Rules.Pack.Number("amount"), (double)amount));
            Document(Rules.Pack, Rules.Pack.Function, () => Native.CRCreatePackCheck((uint)section, (double)amount));
        }

        public void MoneyBack(int section, decimal amount)
        {
            Refuse(RuleCheck.Number(Rules.MoneyBack.Number("section"), section));
            Refuse(RuleCheck.Number(Rules.MoneyBack.Number("amount"), (double)amount));
            Document(Rules.MoneyBack, Rules.MoneyBack.Function, () => Native.CRCreateMoneyBackCheck((uint)section, (double)amount));
        }

        /// <summary>Annuls the last check.</summary>
        public void Annul()
        {
            Document(Rules.Annul, Rules.Annul.Function, () => Native.CRAnnulCheck());
        }

        /// <summary>Prints a report of CRReport's `kind` (ReportKinds; any other number prints
        /// the X report).</summary>
        public void Report(int kind)
        {
            DocumentRule report = Rules.ReportX;
            foreach (DocumentRule document in Rules.Documents)
                if (document.Function == nameof(Native.CRReport) && document.ReportKind == kind) report = document;
            PaperDocument(report, () => Native.CRReport(kind));
        }

        /// <summary>Prints the X report: the day's totals, the shift stays open.</summary>
        public void XReport() { Report(ReportKinds.CR_REPORT_X); }

        /// <summary>Prints the closing report and closes the shift.</summary>
        public void CloseShift()
        {
            PaperDocument(Rules.ShiftClose, () => Native.CRCloseSwitch());
        }

        // ---- totals and the control tape ----------------------------------------------

        /// <summary>Trade totals of the whole register, of one cashier or of one section.</summary>
        public Totals Totals(int? cashier = null, int? section = null)
        {
            if (cashier != null && section != null) throw new ArgumentException("totals: give a cashier or a section, not both");
            var amounts = new TradeTotals();
            var counters = new TradeCounters();
            uint index = (uint)(cashier ?? section ?? 0);
            int byCashier = cashier != null ? 1 : 0;
            Call(nameof(Native.CRGetTradeResults), () => Native.CRGetTradeResults(out amounts, out counters, index, byCashier));
            return new Totals(Array.ConvertAll(amounts.value, Cents), counters.count);
        }

        /// <summary>The number of entries on the control tape.</summary>
        public int TapeCount
        {
            get
            {
                ushort count = 0;
                Call(nameof(Native.CRGetNumOfShoppings), () => Native.CRGetNumOfShoppings(out count));
                return count;
            }
        }

        /// <summary>The control tape's entries `first` to `last` (default: the last one).</summary>
        public IList<ControlTapeEntry> Tape(int first = 1, int? last = null)
        {
            if (first < 1) throw new ArgumentException("tape entries are numbered from 1");
            int end = last ?? TapeCount;
            var entries = new List<ControlTapeEntry>();
            if (end < first) return entries;
            ControlTapeCallback collect = (ref ControlTapeEntry entry, int user) => { entries.Add(entry); return 1; };
            Call(nameof(Native.CREnumCTEntriesFromShopping2),
                 () => Native.CREnumCTEntriesFromShopping2(collect, first, (uint)end, 0));
            GC.KeepAlive(collect);
            return entries;
        }

        public ControlTapeInfo TapeInfo()
        {
            var info = new ControlTapeInfo();
            Call(nameof(Native.CRGetCTInfo), () => Native.CRGetCTInfo(out info));
            return info;
        }

        // ---- peripherals ----------------------------------------------------------------

        public void AllowDrawer(bool allow) { Call(nameof(Native.CRAllowBoxMove), () => Native.CRAllowBoxMove(allow ? 1 : 0)); }

        public void AllowPrinting(bool allow) { Call(nameof(Native.CRAllowPrintCheck), () => Native.CRAllowPrintCheck(allow ? 1 : 0)); }

        public void OpenDrawer() { Call(nameof(Native.CRBoxOut), () => Native.CRBoxOut()); }

        /// <summary>Shows a text on the customer display.</summary>
        public void Display(string text, int position = 0, bool flag = false)
        {
            byte[] bytes = TextArgument("display text", text);
            Call(nameof(Native.CRDisplay), () => Native.CRDisplay(bytes, (uint)position, flag ? 1 : 0));
        }

        // ---- how calls are made -------------------------------------------------------

        /// <summary>One library call; calls from several threads wait for each other.</summary>
        T Invoke<T>(Func<T> call)
        {
            lock (calls)
            {
                if (!open) throw new ObjectDisposedException(nameof(Register), "the register session is closed");
                return call();
            }
        }

        void Call(string function, Func<int> call)
        {
            int code = Invoke(call);
            if (code != Results.CR_OK) throw new VarnoloException(code, function);
        }

        string ReadText(string function, int size, Func<byte[], int> call)
        {
            var buffer = new byte[size];
            Call(function, () => call(buffer));
            return LibraryText.Decode(buffer);
        }

        /// <summary>A document judged by the tape; on failure the exception carries the verdict.</summary>
        void Document(DocumentRule document, string function, Func<int> run, int lines = 1)
        {
            // no other thread's call between the counts and the document
            DocumentOutcome outcome = Invoke(() => DocumentVerdict.Run(ReadCount, run, document.RunTimeoutMs(lines), clock));
            if (outcome.Result == Results.CR_OK) return;
            throw new VarnoloException(outcome.Result, outcome.Sent ? function : nameof(Native.CRGetNumOfShoppings),
                                       Verdict.Of(document.Title, outcome));
        }

        static int ReadCount(out ushort count) { return Native.CRGetNumOfShoppings(out count); }

        /// <summary>A report or the shift close, which the tape does not judge.</summary>
        void PaperDocument(DocumentRule document, Func<int> run)
        {
            int code = Invoke(run);
            if (code == Results.CR_OK) return;
            throw new VarnoloException(code, document.Function,
                new Verdict(DocumentVerdict.PaperRegistered(code), DocumentVerdict.PaperSentence(document.Title, code)));
        }

        static void Refuse(string fault)
        {
            if (fault != null) throw new ArgumentException(fault);
        }

        /// <summary>A setter's text in the library's code page, NUL-terminated; refused when the
        /// register could not print it or it holds a NUL.</summary>
        static byte[] TextArgument(string what, string text)
        {
            Refuse(RuleCheck.Text(new TextRule(what, int.MaxValue, false), text));
            return LibraryText.ToCString(text);
        }

        /// <summary>Why the rulebook refuses a sale line, null when it does not: each number by
        /// its rule (the quantity by the pieces rule for a line sold by pieces), the line's sum,
        /// and an extended line's texts.</summary>
        static string LineFault(SaleLine line)
        {
            var values = new Dictionary<string, double>
            {
                { "quantity", (double)line.Quantity }, { "price", (double)line.Price },
                { "raise", (double)line.Raise }, { "discount", (double)line.Discount },
                { "section", line.Section }, { "tax", line.Tax },
            };
            string quantityWhen = line.ByPieces ? "pieces" : "";
            foreach (NumberRule rule in Rules.Receipt.Numbers)
            {
                if (!values.ContainsKey(rule.Field) || (rule.Field == "quantity" && rule.When != quantityWhen)) continue;
                string fault = RuleCheck.Number(rule, values[rule.Field]);
                if (fault != null) return fault;
            }
            string sum = RuleCheck.LineSum((double)line.Quantity, (double)line.Price, (double)line.Raise, (double)line.Discount);
            if (sum != null || !line.IsExtended) return sum;
            return RuleCheck.Text(Rules.Receipt.Text("name"), line.Name) ?? RuleCheck.Text(Rules.Receipt.Text("barcode"), line.Barcode);
        }

        static CheckItem Item(SaleLine line)
        {
            return new CheckItem
            {
                quantity = (double)line.Quantity, price = (double)line.Price, raisePercent = (double)line.Raise,
                discountPercent = (double)line.Discount, section = (uint)line.Section, taxNumber = (uint)line.Tax,
            };
        }

        static CheckItemEx ExtendedItem(SaleLine line)
        {
            return new CheckItemEx
            {
                quantity = (double)line.Quantity, price = (double)line.Price, raisePercent = (double)line.Raise,
                discountPercent = (double)line.Discount, section = (uint)line.Section, taxNumber = (uint)line.Tax,
                byPieces = line.ByPieces ? 1 : 0, Name = line.Name ?? "", Barcode = line.Barcode ?? "",
            };
        }

        /// <summary>An amount the library computed as hundredths times 0.01, to the cent.</summary>
        static decimal Cents(double amount)
        {
            return Math.Round((decimal)amount, 2, MidpointRounding.AwayFromZero);
        }
    }
}
