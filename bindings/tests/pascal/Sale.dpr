{ A sale through the Pascal unit: the clock set by value, a Cyrillic header
  written and read back, cash in, a short payment refused, the sale, then the
  tape count and the register's totals read back. }
program Sale;

{$IFDEF FPC}{$MODE DELPHI}{$CODEPAGE UTF8}{$ENDIF}
{$IFDEF MSWINDOWS}{$APPTYPE CONSOLE}{$ENDIF}

uses
  {$IFDEF UNIX}cwstring,{$ENDIF}
  Varnolo, SessionSteps;

var
  Clock: TTimeDate;
  Header: array[0..95] of AnsiChar;
  Count: Word;
  Totals: TTradeTotals;
  Counters: TTradeCounters;
  I: Integer;

begin
  OpenSession;

  FillChar(Clock, SizeOf(Clock), 0);
  Clock.day := 10;
  Clock.month := 12;
  Clock.year := 2026;
  Clock.hour := 9;
  Clock.minute := 30;
  Clock.second := 15;
  Step('CRSetTimeDate', CRSetTimeDate(Clock));

  Step('CRSetHeader', CRSetHeader(PAnsiChar(TVarnoloText('ООО Ромашка'))));
  FillChar(Header, SizeOf(Header), 0);
  Step('CRGetHeader', CRGetHeader(Header));
  Writeln('header ', string(TVarnoloText(PAnsiChar(@Header))));

  Step('CRCreateInputCheck', CRCreateInputCheck(100));
  Report('short payment', SellTwoLines(100));
  Step('sale', SellTwoLines(250));

  Step('CRGetNumOfShoppings', CRGetNumOfShoppings(Count));
  Writeln('tape count ', Count);

  Step('CRGetTradeResults', CRGetTradeResults(Totals, Counters, 0, 0));
  Write('amounts');
  for I := Low(Totals.value) to High(Totals.value) do
    Write(' ', Totals.value[I]:0:2);
  Writeln;
  Write('counters');
  for I := Low(Counters.count) to High(Counters.count) do
    Write(' ', Counters.count[I]);
  Writeln;

  CloseSession;
end.
