{ What the Pascal test programs share: a session with register 1 on COM1
  and a sale of two lines. Every step prints "<what>: <code> <text>", so that
  the test reads the outcome from standard output. }
unit SessionSteps;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

uses
  Varnolo;

{ Prints the step and its result. }
procedure Report(const What: string; Code: TResultCode);
{ Prints the step; on any result but CR_OK ends the session and the program
  with exit code 2. }
procedure Step(const What: string; Code: TResultCode);
{ Opens the session with register 1 on COM1; exit code 3 when it does not
  answer. }
procedure OpenSession;
{ Ends the session and prints so. }
procedure CloseSession;
{ A sale check of 2 x 49.90 and 1 x 89.00 in section 1, 188.80 in all, with
  Paid given in cash. }
function SellTwoLines(Paid: Double): TResultCode;

implementation

procedure Report(const What: string; Code: TResultCode);
begin
  Writeln(What, ': ', Code, ' ', VarnoloResultText(Code));
end;

procedure Step(const What: string; Code: TResultCode);
begin
  Report(What, Code);
  if Code <> CR_OK then
  begin
    CRDestroyInterface;
    Halt(2);
  end;
end;

procedure OpenSession;
begin
  if CRInitInterface(1, 0) <> 1 then
  begin
    Writeln('CRInitInterface: no register 1 on COM1');
    Halt(3);
  end;
  Writeln('CRInitInterface: session open');
end;

procedure CloseSession;
begin
  Writeln('CRDestroyInterface: ', CRDestroyInterface);
end;

function SellTwoLines(Paid: Double): TResultCode;
var
  Items: array[0..1] of TCheckItem;
begin
  FillChar(Items, SizeOf(Items), 0);
  Items[0].quantity := 2;
  Items[0].price := 49.90;
  Items[0].section := 1;
  Items[1].quantity := 1;
  Items[1].price := 89.00;
  Items[1].section := 1;
  Result := CRCreateCheck(Items[0], Length(Items), Paid, 1, 0);
end;

end.
