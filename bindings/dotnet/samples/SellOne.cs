// SellOne: sells one line on the register at COM1 and says what became of it.
//
// Build it with Varnolo.cs and Register.cs beside it, and put Varnolo.dll next
// to the program (the same width as the process: x86 with the 32-bit DLL).
//
//   SellOne [register number] [port: 0 COM1, 1 COM2]
using System;
using Varnolo;

static class SellOne
{
    static int Main(string[] args)
    {
        uint number = args.Length > 0 ? uint.Parse(args[0]) : 1;
        int port = args.Length > 1 ? int.Parse(args[1]) : 0;
        try
        {
            using (var register = new Register(number, port))
            {
                var bread = new SaleLine(1m, 10.00m) { Section = 1 };
                register.Sell(new[] { bread }, paid: 20.00m);
                Console.WriteLine("sale check: printed");
                return 0;
            }
        }
        catch (ArgumentException refused)
        {
            // held to the register's rules before anything was sent
            Console.WriteLine("not sent: " + refused.Message);
            return 2;
        }
        catch (VarnoloException failed) when (failed.Verdict != null)
        {
            // The check may have been printed all the same. Verdict.Registered: true = it is on
            // the tape, do not sell it again; false = it may be repeated; null = look at the tape.
            Console.WriteLine(failed.Function + " failed: " + failed.Text + " (result " + failed.Code + ")");
            Console.WriteLine(failed.Verdict.Sentence);
            return 1;
        }
        catch (VarnoloException failed)
        {
            Console.WriteLine(failed.Message); // no register on the port, or a call before the sale
            return 1;
        }
    }
}
