{ Sells one line on the register on COM1 and prints the outcome in words.

  Build:  dcc32 SellOne.dpr / dcc64 SellOne.dpr (Delphi), or
          fpc -Fu.. SellOne.dpr (Free Pascal; on Linux add -Fl<folder of libvarnolo.so>).
  Run:    SellOne            (Windows: Varnolo.dll beside the program or on the PATH)
          VARNOLO_COM1=/dev/ttyUSB0 ./SellOne   (Linux: COM1 is /dev/ttyS0 unless
                                                 VARNOLO_COM1 names another device) }
program SellOne;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$IFDEF MSWINDOWS}{$APPTYPE CONSOLE}{$ENDIF}

uses
  Varnolo;

const
  RegisterNumber = 1;
  Com1 = 0; // any other value is COM2

var
  Item: TCheckItem;
  Code: TResultCode;

begin
  if CRInitInterface(RegisterNumber, Com1) <> 1 then
  begin
    Writeln('No register ', RegisterNumber, ' answered on COM1.');
    Halt(1);
  end;

  FillChar(Item, SizeOf(Item), 0);
  Item.quantity := 1;
  Item.price := 10.00;
  Item.section := 1;
  // One line, paid exactly (no amount given), in cash.
  Code := CRCreateCheck(Item, 1, 0, 0, 0);
  Writeln('Sale of 1 x 10.00: ', VarnoloResultText(Code));
  // A failed sale may still have been printed: compare CRGetNumOfShoppings
  // before and after before selling it again.

  CRDestroyInterface;
  if Code <> CR_OK then
    Halt(2);
end.
