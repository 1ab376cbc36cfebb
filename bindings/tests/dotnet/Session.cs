// A session through Register against the register on COM1 (test_dotnet.py points
// VARNOLO_COM1 at a simulator). Prints what it read back, one "name<TAB>value" a
// line, UTF-8. Modes:
//   day       a working day: programming, cash in, a sale, reports, totals, the
//             tape, the shift close
//   verdict   one sale that the simulator makes fail, then one more; the verdict
//             waits on a clock that skips its pauses instead of sleeping
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Text;
using Varnolo;

static class Session
{
    static TextWriter output;

    static int Main(string[] args)
    {
        output = new StreamWriter(Console.OpenStandardOutput(), new UTF8Encoding(false)) { NewLine = "\n", AutoFlush = true };
        switch (args[0])
        {
            case "day": Day(); break;
            case "verdict": FailedSale(); break;
            default: Console.Error.WriteLine("unknown mode " + args[0]); return 2;
        }
        return 0;
    }

    static void Print(string name, params object[] values)
    {
        var texts = new List<string> { name };
        foreach (object value in values)
            texts.Add(value == null ? "null" : value is bool ? ((bool)value ? "true" : "false")
                      : Convert.ToString(value, CultureInfo.InvariantCulture));
        output.WriteLine(string.Join("\t", texts));
    }

    /// <summary>The message of the exception `action` throws, or "none".</summary>
    static string Refusal(Action action)
    {
        try
        {
            action();
            return "none";
        }
        catch (ArgumentException e)
        {
            return e.Message;
        }
    }

    static void Day()
    {
        using (var register = new Register(1, 0))
        {
            register.Configure(new Configuration { UseGoodsBase = true, ExtendedChecks = true, UseTaxes = true, SectionCount = 4 });
            Configuration c = register.Configuration;
            Print("configuration", c.UseCashiers, c.UseGoodsBase, c.ExtendedChecks, c.UseTaxes, c.SectionCount);
            register.Clock = new DateTime(2026, 12, 10, 9, 30, 15);
            Print("clock", register.Clock.ToString("yyyy-MM-dd HH:mm", CultureInfo.InvariantCulture));

            register.SetTaxRate(1, 20m);
            register.SetTaxName(1, "НДС 20%");
            register.Header = "ООО Ромашка";
            register.SetSectionName(2, "Бакалея");
            Print("tax 1", register.TaxRate(1), register.TaxName(1));
            Print("header", register.Header);
            Print("section 2", register.SectionName(2));
            Print("refused header", Refusal(() => register.Header = "Price in €"));

            register.SetGoods(7, new GoodsItem(12.50m, "Молоко 1л", 2, "4600000000000", 1));
            GoodsItem milk = register.Goods(7);
            Print("goods 7", milk.Price, milk.Name, milk.Section, milk.Barcode, milk.Pieces);
            register.ClearGoods(7);
            Print("goods 7 cleared", register.Goods(7) == null);

            Print("refused line", Refusal(() => register.Sell(new[] { new SaleLine(1m, 10.999m) })));
            register.CashIn(100m);
            register.Sell(new[]
            {
                new SaleLine(2m, 49.90m) { Section = 2, Tax = 1 },
                new SaleLine(1m, 89.00m) { Name = "Хлеб ржаной", Barcode = "4607012345675", ByPieces = true },
            }, paid: 250m);
            register.XReport();

            Totals totals = register.Totals();
            Print("totals", totals.Sales, totals.CashSales, totals.Tax, totals.CashIn, totals.Checks, totals.CheckLines);
            Print("section 2 sales", register.Totals(section: 2).Sales);
            Print("tape count", register.TapeCount);
            var amounts = new List<string>();
            foreach (ControlTapeEntry entry in register.Tape())
                amounts.Add(entry.amount.ToString("0.00", CultureInfo.InvariantCulture));
            Print("tape amounts", string.Join(" ", amounts));
            RegisterState state = register.State;
            Print("state", state.DrawerAllowed, state.PrintingAllowed, state.Locked);
            Print("shift open", register.TapeInfo().shiftOpen);

            register.Report(ReportKinds.CR_REPORT_SECTIONS);
            register.Report(0); // not a report's kind: the X report
            register.CloseShift();
            Print("shift open after closing", register.TapeInfo().shiftOpen);
        }
    }

    /// <summary>Real time for the register's own waits, but a pause only moves the clock on.</summary>
    sealed class SkippingClock : IClock
    {
        readonly Stopwatch watch = Stopwatch.StartNew();
        long skipped;

        public long NowMs { get { return watch.ElapsedMilliseconds + skipped; } }

        public void Pause(int milliseconds) { skipped += milliseconds; }
    }

    static void FailedSale()
    {
        using (var register = new Register(1, 0, new SkippingClock()))
        {
            try
            {
                register.Sell(new[] { new SaleLine(1m, 10.00m) });
                Print("failed", false);
            }
            catch (VarnoloException e)
            {
                Print("failed", true);
                Print("code", e.Code, e.Function, e.Text);
                Print("registered", e.Verdict.Registered);
                Print("tape counts", e.Verdict.TapeCountBefore, e.Verdict.TapeCountAfter);
                Print("verdict", e.Verdict.Sentence);
                Print("message", e.Message);
                if (e.Verdict.Registered == null) return; // the line itself is gone
            }
            Print("tape count", register.TapeCount);
            register.Sell(new[] { new SaleLine(1m, 20.00m) });
            IList<ControlTapeEntry> tape = register.Tape();
            Print("last amount", tape[tape.Count - 1].amount.ToString("0.00", CultureInfo.InvariantCulture));
        }
    }
}
