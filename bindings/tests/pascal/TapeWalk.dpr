{ The control tape walked through a Pascal callback: all of it, a range, and
  a walk the callback stops. The callback's user value is the number of
  entries it accepts before it asks to stop. }
program TapeWalk;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$IFDEF MSWINDOWS}{$APPTYPE CONSOLE}{$ENDIF}

uses
  Varnolo, SessionSteps;

var
  Seen: Integer;

function OnEntry(entry: PControlTapeEntry; user: Int32): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
begin
  Inc(Seen);
  Writeln('entry user=', user, ' kind=', entry^.kind, ' amount=', entry^.amount:0:2,
    ' cashier=', entry^.cashier, ' section=', entry^.section);
  if Seen < user then
    Result := 1
  else
    Result := 0;
end;

procedure Walk(const What: string; Code: TResultCode);
begin
  Step(What, Code);
  Writeln('seen ', Seen);
  Seen := 0;
end;

begin
  OpenSession;
  Step('CRCreateInputCheck', CRCreateInputCheck(100));
  Step('sale', SellTwoLines(250));
  Seen := 0;
  Walk('all', CREnumControlTapeEntries(OnEntry, 100));
  Walk('2 to 3', CREnumCTEntriesFromShopping2(OnEntry, 2, 3, 100));
  Walk('stopped', CREnumControlTapeEntries(OnEntry, 2));
  CloseSession;
end.
