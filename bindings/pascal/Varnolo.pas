{ Varnolo: the C interface of Varnolo.dll (Windows, 32 and 64 bit) and
  libvarnolo.so.1 (Linux) for Delphi and Free Pascal.

  Made by bindings/generate from bindings/interface.toml; do not edit.

  Every function returns a result code (CR_OK = 0 is success) unless its
  comment says otherwise; VarnoloResultText puts a code in words. Records
  are packed to 1 byte. Texts are PAnsiChar in TVarnoloText's code page.
  The library is not thread-safe: call it from one thread at a time. }
unit Varnolo;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

const
  /// <summary>The library file, found by the system's loader.</summary>
  VarnoloLibrary = {$IFDEF MSWINDOWS}'Varnolo.dll'{$ELSE}'libvarnolo.so.1'{$ENDIF};

  { Result codes; 1 to 255 are the register's own status byte, passed up unchanged. }
  CR_OK = 0;
  CR_ERR_PORT_CLOSED = 256;
  CR_ERR_OUT_OF_RANGE = 257;
  CR_ERR_NOT_CARRIED_OUT = 258;
  CR_ERR_NO_REPLY = 259;
  CR_ERR_SHIFT_OPEN = 261;
  CR_ERR_WRONG_STATE = 263;
  CR_ERR_CONFIGURATION = 264;
  CR_ERR_SHIFT_REFUSED = 265;
  CR_ERR_TAPE_FULL = 266;
  CR_ERR_GOODS_EMPTY = 267;
  CR_ERR_NOT_ENOUGH_CASH = 268;
  CR_ERR_AMOUNT_TOO_LARGE = 269;

  { Configuration flags for CRConfigureEx and CRGetConfigurationEx. }
  CR_CFG_USE_CASHIERS = UInt32($1);
  CR_CFG_OPTION02 = UInt32($2);
  CR_CFG_EXTENDED_CHECKS = UInt32($4);
  CR_CFG_USE_TAXES = UInt32($8);
  CR_CFG_USE_GOODS_BASE = UInt32($10);
  CR_CFG_SECTION_COUNT = UInt32($20);
  CR_CFG_ALL = UInt32($FFFFFFFF);

  { CRReport's kinds; any value other than 1 to 4 prints the X report. }
  CR_REPORT_CASHIERS = 1;
  CR_REPORT_SECTIONS = 2;
  CR_REPORT_HOURLY = 3;
  CR_REPORT_GOODS = 4;
  CR_REPORT_X = 5;

  { Register state bits stored by CRGetState. }
  CR_STATE_DRAWER_ALLOWED = UInt32($1);
  CR_STATE_PRINT_ALLOWED = UInt32($2);
  CR_STATE_LOCKED = UInt32($4);

  { Control-tape information flags for CRGetCTInfoEx. }
  CR_CT_DATE_TIME = UInt32($1);
  CR_CT_ENTRY_COUNT = UInt32($2);
  CR_CT_STATE_BYTE = UInt32($4);
  CR_CT_SHIFT_OPEN = UInt32($8);

type
  /// <summary>0 is success; see the CR_ constants and VarnoloResultText.</summary>
  TResultCode = Int32;

  /// <summary>A text in the code page the library reads and writes: the system's ANSI
  ///   code page on Windows, Windows-1251 elsewhere. Pass PAnsiChar(TVarnoloText(S)).</summary>
  TVarnoloText = {$IFDEF MSWINDOWS}AnsiString{$ELSE}type AnsiString(1251){$ENDIF};

  /// <summary>Date and time, plain numbers (not BCD). 8 bytes.</summary>
  TTimeDate = packed record
    /// <summary>1..31</summary>
    day: Byte;
    /// <summary>1..12</summary>
    month: Byte;
    /// <summary>with century, e.g. 2007; four digits are sent</summary>
    year: Word;
    /// <summary>0..23</summary>
    hour: Byte;
    /// <summary>0..59</summary>
    minute: Byte;
    /// <summary>0..59</summary>
    second: Byte;
    /// <summary>never read by the setters, never written by the getter</summary>
    reserved: Byte;
  end;
  PTimeDate = ^TTimeDate;

  /// <summary>The register's six configuration settings. 24 bytes.</summary>
  TRegisterConfiguration = packed record
    /// <summary>1 = cashiers are registered: cash-out, pack and money-back checks test the
    ///   current cashier's cash, trade totals can be read per cashier; 0 = off</summary>
    useCashiers: Int32;
    /// <summary>on/off option, 1 = on, 0 = off; no call of the library depends on it</summary>
    option02: Int32;
    /// <summary>1 = the internal goods base is used: goods-base checks are allowed, control-tape
    ///   entries take the long form and the tape holds 1600 entries (2515 when off); 0 =
    ///   off</summary>
    useGoodsBase: Int32;
    /// <summary>1 = extended check lines are allowed (CRCreateCheckEx), control-tape entries take
    ///   the long form; 0 = off</summary>
    extendedChecks: Int32;
    /// <summary>1 = taxes are used: check lines carry their tax number; 0 = tax numbers are
    ///   ignored</summary>
    useTaxes: Int32;
    /// <summary>number of sections, 1..16: the highest section that checks and trade totals
    ///   accept</summary>
    sectionCount: Byte;
    /// <summary>copied by CRGetQuickConfig, otherwise not touched</summary>
    reserved: array[0..2] of Byte;
  end;
  PRegisterConfiguration = ^TRegisterConfiguration;

  /// <summary>One line of a sale check (CRCreateCheck, CRCreateIntGBCheck). The library truncates
  ///   the doubles in place. 40 bytes.</summary>
  TCheckItem = packed record
    /// <summary>cut to 3 decimals, 0..65.535. CRCreateIntGBCheck: cut to a whole number, 1..999,
    ///   when the entry is sold by pieces</summary>
    quantity: Double;
    /// <summary>currency units, cut to 2 decimals, 0..99999.99; not read by CRCreateIntGBCheck
    ///   (the entry's price is used)</summary>
    price: Double;
    /// <summary>percent, cut to 2 decimals, 0..999.99</summary>
    raisePercent: Double;
    /// <summary>percent, cut to 2 decimals, 0..99.99</summary>
    discountPercent: Double;
    /// <summary>1..16, not above sectionCount; not read by CRCreateIntGBCheck (the entry's
    ///   section is used)</summary>
    section: UInt32;
    /// <summary>0 = no tax, 1..3 = the tax whose rate CRGetTaxVal gives; ignored while useTaxes
    ///   is off</summary>
    taxNumber: UInt32;
  end;
  PCheckItem = ^TCheckItem;

  /// <summary>One line of an extended sale check (CRCreateCheckEx). 80 bytes.</summary>
  TCheckItemEx = packed record
    /// <summary>byPieces nonzero: cut to a whole number, 0..999; otherwise a weight, cut to 3
    ///   decimals, 0..65.535</summary>
    quantity: Double;
    /// <summary>currency units, cut to 2 decimals, 0..99999.99</summary>
    price: Double;
    /// <summary>percent, cut to 2 decimals, 0..999.99</summary>
    raisePercent: Double;
    /// <summary>percent, cut to 2 decimals, 0..99.99</summary>
    discountPercent: Double;
    /// <summary>1..16, not above sectionCount</summary>
    section: UInt32;
    /// <summary>0 = no tax, 1..3; ignored while useTaxes is off</summary>
    taxNumber: UInt32;
    /// <summary>nonzero: whole pieces; 0: a weight</summary>
    byPieces: Int32;
    /// <summary>not read</summary>
    reserved: Int32;
    /// <summary>ANSI; exactly the first 15 bytes are sent, converted to code page 866, whatever
    ///   they hold</summary>
    name: array[0..15] of AnsiChar;
    /// <summary>13 ASCII digits, or first byte 0 for none; bytes 13..15 are not read</summary>
    barcode: array[0..15] of AnsiChar;
  end;
  PCheckItemEx = ^TCheckItemEx;

  /// <summary>One entry of the register's internal goods base. 48 bytes.</summary>
  TGoodsEntry = packed record
    /// <summary>currency units, 0..99999.99; stored rounded to hundredths</summary>
    price: Double;
    /// <summary>0 weight, 1 pieces, 2 pieces with the barcode's check digit computed on reading;
    ///   other values are stored as 1</summary>
    byPieces: Int32;
    /// <summary>1..16</summary>
    section: UInt32;
    /// <summary>ANSI, NUL-terminated, at most 15 characters stored; read back padded with
    ///   spaces</summary>
    name: array[0..15] of AnsiChar;
    /// <summary>13 ASCII digits and NUL, or empty; an entry stored without one reads back as 13
    ///   zeros</summary>
    barcode: array[0..13] of AnsiChar;
    /// <summary>never touched</summary>
    reserved: array[0..1] of Byte;
  end;
  PGoodsEntry = ^TGoodsEntry;

  /// <summary>A decorated check: one amount and a 255-byte text block. 264 bytes.</summary>
  TDecoratedCheck = packed record
    /// <summary>currency units, cut to 2 decimals, 0..99999.99</summary>
    amount: Double;
    /// <summary>ANSI; exactly the first 255 bytes are sent, converted to code page 866, whatever
    ///   they hold: zero-fill the rest</summary>
    text: array[0..255] of AnsiChar;
  end;
  PDecoratedCheck = ^TDecoratedCheck;

  /// <summary>Trade totals: 18 amounts in currency units. 144 bytes.</summary>
  TTradeTotals = packed record
    /// <summary>currency units, by position: 0 sales (tax included), 1 cash sales, 2 non-cash
    ///   sales, 3 tax, 4 discounts, 5 raises, 6 cash in, 7 cash out, 8 packs, 9 money back, 10
    ///   annulled, 11 decorated, 12 goods-base sales, 13 net sales (without tax); 14..17 unused.
    ///   Names in varnolo_labels.h</summary>
    value: array[0..17] of Double;
  end;
  PTradeTotals = ^TTradeTotals;

  /// <summary>Trade counters: 11 counters, 0..65535. 44 bytes.</summary>
  TTradeCounters = packed record
    /// <summary>0..65535, by position: 0 checks, 1 check lines, 2 cash-in documents, 3 cash-out
    ///   documents, 4 pack checks, 5 money-back checks, 6 annulments, 7 decorated checks, 8
    ///   reports; 9 and 10 unused. Names in varnolo_labels.h</summary>
    count: array[0..10] of Int32;
  end;
  PTradeCounters = ^TTradeCounters;

  /// <summary>One control-tape entry as handed to the callback. 42 bytes.</summary>
  TControlTapeEntry = packed record
    /// <summary>currency units; 0.0 for a cash-in or cash-out entry in the short form</summary>
    amount: Double;
    /// <summary>1..8</summary>
    cashier: Int32;
    /// <summary>1..16; always 1 while sectionCount is 0 or 1; 0 for a short kind-6
    ///   entry</summary>
    section: Int32;
    /// <summary>0..3; 0 for a short kind-6 entry</summary>
    group: Int32;
    /// <summary>0 sale line, 1 money back, 2 annulment, 3 cash in, 4 cash out, 5 pack, 6 check
    ///   total, 7 decorated</summary>
    kind: Int32;
    /// <summary>0 or 1; on a check total: the amount paid was given</summary>
    flag1: Int32;
    /// <summary>0 or 1; on a sale line, check total or annulment: paid other than in
    ///   cash</summary>
    flag0: Int32;
    /// <summary>0 or 1; not used by the register</summary>
    flagLast: Int32;
    /// <summary>0..65535; long form only (useGoodsBase or extendedChecks on), else 0; 0 for kinds
    ///   3 and 4</summary>
    extraWord1: Word;
    /// <summary>0..65535; long form only, else 0</summary>
    extraWord2: Word;
    /// <summary>0..23</summary>
    hour: Byte;
    /// <summary>0..59</summary>
    minute: Byte;
  end;
  PControlTapeEntry = ^TControlTapeEntry;

  /// <summary>Control-tape state and header. 16 bytes.</summary>
  TControlTapeInfo = packed record
    /// <summary>1 while a shift is open, else 0 (CR_CT_SHIFT_OPEN)</summary>
    shiftOpen: Int32;
    /// <summary>1 when the tape's state byte is 0, else 0 (CR_CT_STATE_BYTE)</summary>
    stateByteZero: Int32;
    /// <summary>date in the tape's header, with century (CR_CT_DATE_TIME)</summary>
    year: Word;
    /// <summary>number of entries on the tape, 0..65535, as CRGetNumOfShoppings
    ///   (CR_CT_ENTRY_COUNT)</summary>
    entryCount: Word;
    /// <summary>1..31 (CR_CT_DATE_TIME)</summary>
    day: Byte;
    /// <summary>1..12 (CR_CT_DATE_TIME)</summary>
    month: Byte;
    /// <summary>time in the tape's header, 0..23 (CR_CT_DATE_TIME)</summary>
    hour: Byte;
    /// <summary>0..59 (CR_CT_DATE_TIME)</summary>
    minute: Byte;
  end;
  PControlTapeInfo = ^TControlTapeInfo;

  /// <summary>Called once per control-tape entry; return nonzero to go on, 0 to stop.
  ///   The entry is valid only during the call; user is the value given to the
  ///   enumeration, passed through unchanged.</summary>
  TControlTapeCallback = function(entry: PControlTapeEntry; user: Int32): Int32;
    {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};

{ ---- Session --------------------------------------------------------------- }

/// <summary>Opens the session: opens the serial port, checks the register's firmware, locks the
///   register and reads its configuration.</summary>
/// <param name="registerNumber">The register's number on the line, 1 to 99999999. It goes into
///   every packet as eight decimal digits; higher digits are dropped.</param>
/// <param name="port">0 opens COM1, any other value COM2. On Linux COM1 and COM2 are /dev/ttyS0
///   and /dev/ttyS1; on both systems the environment variable VARNOLO_COM1 or VARNOLO_COM2, when
///   set, names another device, tcp://HOST:PORT or rfc2217://HOST:PORT instead.</param>
function CRInitInterface(registerNumber: UInt32; port: Int32): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRInitInterface';

/// <summary>Ends the session: unlocks the register, sends the end-session commands and closes the
///   port.</summary>
function CRDestroyInterface: Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRDestroyInterface';

/// <summary>Sets the register's lock flag.</summary>
function CRLockCashRegister: TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRLockCashRegister';

/// <summary>Clears the register's lock flag.</summary>
function CRUnlockCashRegister: TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRUnlockCashRegister';

/// <summary>Reads how many entries the register's internal goods base holds: 500 or
///   1800.</summary>
/// <param name="size">Receives 500 or 1800.</param>
function CRGetIGBSize(var size: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetIGBSize';

/// <summary>Returns the register number of the open session, or 0 without one.</summary>
function CRGetCRNumber: UInt32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetCRNumber';

/// <summary>Does nothing and returns 258 (not carried out).</summary>
/// <param name="a">Not used.</param>
/// <param name="b">Not used.</param>
/// <param name="c">Not used.</param>
/// <param name="d">Not used.</param>
function CREGBQueryAnswer(a: Int32; b: Int32; c: Int32; d: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CREGBQueryAnswer';

{ ---- Configuration --------------------------------------------------------- }

/// <summary>Writes all six configuration settings to the register.</summary>
/// <param name="config">The settings to write (RegisterConfiguration). Put 0 or 1 in the on/off
///   fields: the register keeps the low byte, and only 1 reads back as on.</param>
function CRConfigure(config: PRegisterConfiguration): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRConfigure';

/// <summary>Writes the selected configuration settings to the register.</summary>
/// <param name="config">The settings to write (RegisterConfiguration). Put 0 or 1 in the on/off
///   fields: the register keeps the low byte, and only 1 reads back as on.</param>
/// <param name="flags">Which settings to write, OR-ed: 0x01 CR_CFG_USE_CASHIERS, 0x02
///   CR_CFG_OPTION02, 0x04 CR_CFG_EXTENDED_CHECKS, 0x08 CR_CFG_USE_TAXES, 0x10
///   CR_CFG_USE_GOODS_BASE, 0x20 CR_CFG_SECTION_COUNT; CR_CFG_ALL for all. Other bits are ignored;
///   0 writes nothing.</param>
function CRConfigureEx(config: PRegisterConfiguration; flags: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRConfigureEx';

/// <summary>Reads all six configuration settings from the register into the caller's record and
///   the library's configuration cache.</summary>
/// <param name="config">Receives the settings.</param>
function CRGetConfiguration(var config: TRegisterConfiguration): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetConfiguration';

/// <summary>Reads the selected configuration settings from the register into the caller's record
///   and the library's configuration cache.</summary>
/// <param name="config">Receives the selected settings; the others keep their values.</param>
/// <param name="flags">Which settings to read, OR-ed: 0x01 CR_CFG_USE_CASHIERS, 0x02
///   CR_CFG_OPTION02, 0x04 CR_CFG_EXTENDED_CHECKS, 0x08 CR_CFG_USE_TAXES, 0x10
///   CR_CFG_USE_GOODS_BASE, 0x20 CR_CFG_SECTION_COUNT; CR_CFG_ALL for all. Other bits are ignored;
///   0 reads nothing and returns 0.</param>
function CRGetConfigurationEx(var config: TRegisterConfiguration; flags: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetConfigurationEx';

/// <summary>Copies the library's configuration cache into the caller's record, without asking the
///   register.</summary>
/// <param name="config">Receives the 24 bytes of the cache; nil is ignored.</param>
procedure CRGetQuickConfig(config: PRegisterConfiguration);
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetQuickConfig';

{ ---- Clock ----------------------------------------------------------------- }

/// <summary>Reads the register's clock.</summary>
/// <param name="time">Receives the date and time as plain numbers.</param>
function CRGetTimeDate(var time: TTimeDate): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetTimeDate';

/// <summary>Sets the register's clock; the record is passed by value.</summary>
/// <param name="time">The new date and time (TimeDate, 8 bytes by value).</param>
function CRSetTimeDate(time: TTimeDate): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetTimeDate';

/// <summary>Sets the register's clock; the record is passed by pointer.</summary>
/// <param name="time">The new date and time.</param>
function CRSetTimeDateRef(time: PTimeDate): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetTimeDateRef';

{ ---- Device options -------------------------------------------------------- }

/// <summary>Sets the register's digit-count option.</summary>
/// <param name="digits">3 to 7.</param>
function CRSetDigits(digits: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetDigits';

/// <summary>Reads the register's digit-count option.</summary>
/// <param name="digits">Receives the stored value, 3 to 7 when it was set by CRSetDigits.</param>
function CRGetDigits(var digits: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetDigits';

/// <summary>Sets the register's two print-mode values.</summary>
/// <param name="printMode1">1 to 16, stored as given; 0 leaves it unchanged.</param>
/// <param name="printMode2">0 leaves it unchanged; 4 stores 4; any other value stores 6.</param>
function CRSetPrintMode(printMode1: UInt32; printMode2: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetPrintMode';

/// <summary>Reads the register's two print-mode values.</summary>
/// <param name="printMode1">Receives the first print mode as stored (1 to 16 when set by
///   CRSetPrintMode). May be nil: then it is not read.</param>
/// <param name="printMode2">Receives the second print mode, 4 or 6. May be nil: then it is not
///   read.</param>
function CRGetPrintMode(printMode1: PInteger; printMode2: PInteger): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetPrintMode';

/// <summary>Switches the register's input mode on or off.</summary>
/// <param name="inputMode">0 off, 1 on. The low byte is stored as given; only 1 reads back as
///   on.</param>
function CRSetInputMode(inputMode: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetInputMode';

/// <summary>Reads the register's input-mode switch.</summary>
/// <param name="inputMode">Receives 1 when the register holds exactly 1, else 0.</param>
function CRGetInputMode(var inputMode: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetInputMode';

/// <summary>Switches the register's sound on or off.</summary>
/// <param name="sound">0 off, 1 on. The low byte is stored as given; only 1 reads back as
///   on.</param>
function CRSetSound(sound: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetSound';

/// <summary>Reads the register's sound switch.</summary>
/// <param name="sound">Receives 1 when the register holds exactly 1, else 0.</param>
function CRGetSound(var sound: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetSound';

/// <summary>Sets the register's suspend time.</summary>
/// <param name="suspendTime">0 to 9. The register stores ten times the value (0 to 90).</param>
function CRSetSuspendTime(suspendTime: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetSuspendTime';

/// <summary>Reads the register's suspend time as stored: ten times the value set.</summary>
/// <param name="suspendTime">Receives the stored value, 0 to 90: ten times what CRSetSuspendTime
///   took (5 reads back as 50).</param>
function CRGetSuspendTime(var suspendTime: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetSuspendTime';

{ ---- Rates and names ------------------------------------------------------- }

/// <summary>Sets the register's discount rate or its raise (markup) rate.</summary>
/// <param name="rate">Percent, cut to 2 decimals. Discount: 0 to 99.99; raise: 0 to
///   999.99.</param>
/// <param name="isDiscount">Nonzero: the discount; 0: the raise (markup).</param>
function CRSetDiscountOrRaiseVal(rate: Double; isDiscount: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetDiscountOrRaiseVal';

/// <summary>Reads the register's discount rate or its raise (markup) rate.</summary>
/// <param name="rate">Receives the rate in percent, 2 decimals.</param>
/// <param name="isDiscount">Nonzero: the discount; 0: the raise (markup).</param>
function CRGetDiscountOrRaiseVal(var rate: Double; isDiscount: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetDiscountOrRaiseVal';

/// <summary>Sets the rate of one of the register's three taxes.</summary>
/// <param name="rate">Percent, cut to 2 decimals, 0 to 999.99.</param>
/// <param name="taxNumber">Tax 1 to 3.</param>
function CRSetTaxVal(rate: Double; taxNumber: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetTaxVal';

/// <summary>Reads the rate of one of the register's three taxes.</summary>
/// <param name="rate">Receives the rate in percent, 2 decimals.</param>
/// <param name="taxNumber">Tax 1 to 3.</param>
function CRGetTaxVal(var rate: Double; taxNumber: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetTaxVal';

/// <summary>Sets the name the register prints for its discount or its raise (markup).</summary>
/// <param name="name">ANSI text of at most 10 characters; a longer one is cut. nil stores ten
///   spaces; an empty text stores an empty name.</param>
/// <param name="isDiscount">Nonzero: the discount; 0: the raise (markup).</param>
function CRSetDiscountOrRaiseName(name: PAnsiChar; isDiscount: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetDiscountOrRaiseName';

/// <summary>Reads the register's discount name or raise (markup) name.</summary>
/// <param name="buffer">At least 11 bytes; receives the name as an ANSI text and its NUL.</param>
/// <param name="isDiscount">Nonzero: the discount; 0: the raise (markup).</param>
function CRGetDiscountOrRaiseName(buffer: PAnsiChar; isDiscount: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetDiscountOrRaiseName';

/// <summary>Sets the name the register prints for one of its three taxes.</summary>
/// <param name="name">ANSI text of at most 10 characters; a longer one is cut. nil stores ten
///   spaces; an empty text stores an empty name.</param>
/// <param name="taxNumber">Tax 1 to 3.</param>
function CRSetTaxName(name: PAnsiChar; taxNumber: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetTaxName';

/// <summary>Reads the name of one of the register's three taxes.</summary>
/// <param name="buffer">At least 11 bytes; receives the name as an ANSI text and its NUL.</param>
/// <param name="taxNumber">Tax 1 to 3.</param>
function CRGetTaxName(buffer: PAnsiChar; taxNumber: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetTaxName';

{ ---- Texts ----------------------------------------------------------------- }

/// <summary>Sets the header text that the register prints on its checks.</summary>
/// <param name="text">ANSI text of at most 95 characters; a longer one is cut. nil stores 95
///   spaces; an empty text stores an empty header. '~' and '^' are stored as the register's control
///   bytes 1 and 2 ('~' starts a new line).</param>
function CRSetHeader(text: PAnsiChar): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetHeader';

/// <summary>Reads the header text that the register prints on its checks.</summary>
/// <param name="buffer">At least 96 bytes; receives the header as an ANSI text and its
///   NUL.</param>
function CRGetHeader(buffer: PAnsiChar): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetHeader';

/// <summary>Sets the footer text that the register prints on its checks.</summary>
/// <param name="text">ANSI text of at most 57 characters; a longer one is cut. nil stores 57
///   spaces; an empty text stores an empty footer. '~' and '^' are stored as the register's control
///   bytes 1 and 2 ('~' starts a new line).</param>
function CRSetFooter(text: PAnsiChar): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetFooter';

/// <summary>Reads the footer text that the register prints on its checks.</summary>
/// <param name="buffer">At least 58 bytes; receives the footer as an ANSI text and its
///   NUL.</param>
function CRGetFooter(buffer: PAnsiChar): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetFooter';

/// <summary>Sets the name of one of the register's sections.</summary>
/// <param name="name">ANSI text of at most 15 characters; a longer one is cut. Must not be
///   nil.</param>
/// <param name="section">Section number, 1 to 16.</param>
function CRSetSectionName(name: PAnsiChar; section: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetSectionName';

/// <summary>Reads the name of one of the register's sections.</summary>
/// <param name="buffer">At least 16 bytes; receives the name as an ANSI text and its NUL.</param>
/// <param name="section">Section number, 1 to 16.</param>
function CRGetSectionName(buffer: PAnsiChar; section: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetSectionName';

/// <summary>Sets the name of one of the register's cashiers.</summary>
/// <param name="name">ANSI text of at most 15 characters; a longer one is cut. Must not be
///   nil.</param>
/// <param name="cashier">Cashier number, 1 to 8.</param>
function CRSetCashierName(name: PAnsiChar; cashier: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetCashierName';

/// <summary>Reads the name of one of the register's cashiers.</summary>
/// <param name="buffer">At least 16 bytes; receives the name as an ANSI text and its NUL.</param>
/// <param name="cashier">Cashier number, 1 to 8.</param>
function CRGetCashierName(buffer: PAnsiChar; cashier: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetCashierName';

{ ---- Cashiers and goods base ----------------------------------------------- }

/// <summary>Makes a cashier the register's current cashier, with the cashier's stored
///   name.</summary>
/// <param name="cashier">Cashier number, 1 to 8.</param>
function CRSetCurrentCashier(cashier: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetCurrentCashier';

/// <summary>Reads the number of the register's current cashier.</summary>
/// <param name="cashier">Receives the current cashier, 1 to 8.</param>
function CRGetCurrentCashier(var cashier: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetCurrentCashier';

/// <summary>Writes one entry of the register's internal goods base, or empties it.</summary>
/// <param name="entry">The entry to store (GoodsEntry); nil empties the slot.</param>
/// <param name="number">Entry number, 1 to 500; 501 to 1800 only in a base of 1800 entries
///   (CRGetIGBSize).</param>
function CRSetInternalGBEntry(entry: PGoodsEntry; number: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRSetInternalGBEntry';

/// <summary>Reads one entry of the register's internal goods base.</summary>
/// <param name="entry">Receives the entry.</param>
/// <param name="number">Entry number, 1 to 500; 501 to 1800 only in a base of 1800 entries
///   (CRGetIGBSize).</param>
function CRGetInternalGBEntry(var entry: TGoodsEntry; number: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetInternalGBEntry';

{ ---- Checks ---------------------------------------------------------------- }

/// <summary>Prints and registers a sale check of 1 to 20 lines with free prices.</summary>
/// <param name="items">Array of count lines (CheckItem). Read and written: each double is cut to
///   its decimals in place before it is tested.</param>
/// <param name="count">Number of lines, 1 to 20.</param>
/// <param name="paid">Amount the customer paid, currency units, up to 99999999.99; used only when
///   paidGiven is nonzero. A cash check needs paid at least the check total.</param>
/// <param name="paidGiven">Nonzero: paid is given, and the amount paid and the change are
///   recorded with the check. 0: no amount paid.</param>
/// <param name="nonCash">Nonzero: paid other than in cash (paid is not tested against the total;
///   a change below 0 is recorded as 0). 0: paid in cash.</param>
/// <remarks>A failure does not prove that nothing was printed: compare CRGetNumOfShoppings before
///   and after before repeating the document.</remarks>
function CRCreateCheck(var items: TCheckItem; count: UInt32; paid: Double; paidGiven: Int32;
  nonCash: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRCreateCheck';

/// <summary>Prints and registers a sale check of 1 to 20 lines that carry a goods name, a
///   barcode, and pieces or a weight.</summary>
/// <param name="items">Array of count lines (CheckItemEx). Read and written: each double is cut
///   to its decimals in place before it is tested.</param>
/// <param name="count">Number of lines, 1 to 20.</param>
/// <param name="paid">Amount the customer paid, currency units, up to 99999999.99; used only when
///   paidGiven is nonzero. A cash check needs paid at least the check total.</param>
/// <param name="paidGiven">Nonzero: paid is given, and the amount paid and the change are
///   recorded with the check. 0: no amount paid.</param>
/// <param name="nonCash">Nonzero: paid other than in cash (paid is not tested against the total;
///   a change below 0 is recorded as 0). 0: paid in cash.</param>
/// <remarks>A failure does not prove that nothing was printed: compare CRGetNumOfShoppings before
///   and after before repeating the document.</remarks>
function CRCreateCheckEx(var items: TCheckItemEx; count: UInt32; paid: Double; paidGiven: Int32;
  nonCash: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRCreateCheckEx';

/// <summary>Prints and registers a one-line sale check of an entry of the register's internal
///   goods base.</summary>
/// <param name="item">The sale (CheckItem): quantity, raisePercent, discountPercent and
///   taxNumber. price and section are neither read nor written: the entry's are used. The doubles
///   are cut in place.</param>
/// <param name="goodsNumber">Entry number in the goods base, 1 to 500; up to 1800 in a base of
///   1800 entries.</param>
/// <remarks>A failure does not prove that nothing was printed: compare CRGetNumOfShoppings before
///   and after before repeating the document.</remarks>
function CRCreateIntGBCheck(var item: TCheckItem; goodsNumber: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRCreateIntGBCheck';

/// <summary>Prints and registers a check of one amount with a free text block of 255
///   bytes.</summary>
/// <param name="check">The amount and the text (DecoratedCheck); only read.</param>
/// <remarks>A failure does not prove that nothing was printed: compare CRGetNumOfShoppings before
///   and after before repeating the document.</remarks>
function CRCreateDecoratedCheck(check: PDecoratedCheck): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRCreateDecoratedCheck';

/// <summary>Prints and registers a cash-in document: money put into the drawer.</summary>
/// <param name="amount">Currency units, 0 to 99999.99, cut to 2 decimals.</param>
/// <remarks>A failure does not prove that nothing was printed: compare CRGetNumOfShoppings before
///   and after before repeating the document.</remarks>
function CRCreateInputCheck(amount: Double): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRCreateInputCheck';

/// <summary>Prints and registers a cash-out document: money taken out of the drawer.</summary>
/// <param name="amount">Currency units, 0.01 to 9999999999.99, cut to 2 decimals; at most the
///   cash held.</param>
/// <remarks>A failure does not prove that nothing was printed: compare CRGetNumOfShoppings before
///   and after before repeating the document.</remarks>
function CRCreateTakeoffCheck(amount: Double): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRCreateTakeoffCheck';

/// <summary>Prints and registers a pack check: a sum paid out of the drawer against a
///   section.</summary>
/// <param name="section">Section number, 1 to 16, not above sectionCount of the configuration
///   cache.</param>
/// <param name="amount">Currency units, 0.01 to 99999.99, cut to 2 decimals; at most the cash
///   held.</param>
/// <remarks>A failure does not prove that nothing was printed: compare CRGetNumOfShoppings before
///   and after before repeating the document.</remarks>
function CRCreatePackCheck(section: UInt32; amount: Double): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRCreatePackCheck';

/// <summary>Prints and registers a money-back check: a sum paid back out of the drawer against a
///   section.</summary>
/// <param name="section">Section number, 1 to 16, not above sectionCount of the configuration
///   cache.</param>
/// <param name="amount">Currency units, 0.01 to 99999.99, cut to 2 decimals; at most the cash
///   held.</param>
/// <remarks>A failure does not prove that nothing was printed: compare CRGetNumOfShoppings before
///   and after before repeating the document.</remarks>
function CRCreateMoneyBackCheck(section: UInt32; amount: Double): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRCreateMoneyBackCheck';

/// <summary>Has the register annul the last check of the open shift.</summary>
/// <remarks>A failure does not prove that nothing was printed: compare CRGetNumOfShoppings before
///   and after before repeating the document.</remarks>
function CRAnnulCheck: TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRAnnulCheck';

{ ---- Reports, shift and trade totals --------------------------------------- }

/// <summary>Has the register print one of its reports.</summary>
/// <param name="kind">1 by cashier (CR_REPORT_CASHIERS), 2 by section (CR_REPORT_SECTIONS), 3 by
///   hour (CR_REPORT_HOURLY), 4 by goods-base entry (CR_REPORT_GOODS). Any other value, 5
///   (CR_REPORT_X) among them, prints the X report: the day's totals without closing the
///   shift.</param>
function CRReport(kind: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRReport';

/// <summary>Closes the open shift; the register prints its closing report.</summary>
function CRCloseSwitch: TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRCloseSwitch';

/// <summary>Reads the register's trade totals and counters for the whole register, one cashier or
///   one section.</summary>
/// <param name="totals">Receives 18 amounts in currency units (TradeTotals).</param>
/// <param name="counters">Receives 11 counters (TradeCounters).</param>
/// <param name="index">0: the whole register, whatever byCashier says. Otherwise a cashier
///   number, 1 to 8, or a section number, 1 to sectionCount.</param>
/// <param name="byCashier">Nonzero: index is a cashier; 0: index is a section. While useCashiers
///   is off in the configuration cache, a cashier index gives the whole register's totals, without
///   an error.</param>
function CRGetTradeResults(var totals: TTradeTotals; var counters: TTradeCounters; index: UInt32;
  byCashier: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetTradeResults';

{ ---- Control tape ---------------------------------------------------------- }

/// <summary>Reads the number of entries on the register's control tape.</summary>
/// <param name="count">Receives the entry count, 0 to 65535.</param>
function CRGetNumOfShoppings(var count: Word): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetNumOfShoppings';

/// <summary>Hands every control-tape entry, from the first to the last, to the caller's
///   callback.</summary>
/// <param name="callback">The caller's function: called once per entry with the entry and user;
///   it returns nonzero to go on, 0 to stop. The entry is valid only during the call.</param>
/// <param name="user">Any 32-bit value, handed to the callback unchanged. Too small for a pointer
///   on 64-bit systems.</param>
function CREnumControlTapeEntries(callback: TControlTapeCallback; user: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CREnumControlTapeEntries';

/// <summary>Hands the control-tape entries from a given one to the last to the caller's
///   callback.</summary>
/// <param name="callback">The caller's function: called once per entry with the entry and user;
///   it returns nonzero to go on, 0 to stop. The entry is valid only during the call.</param>
/// <param name="first">The first entry to deliver, 1 to the entry count.</param>
/// <param name="user">Any 32-bit value, handed to the callback unchanged. Too small for a pointer
///   on 64-bit systems.</param>
function CREnumCTEntriesFromShopping(callback: TControlTapeCallback; first: Int32;
  user: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CREnumCTEntriesFromShopping';

/// <summary>Hands a range of control-tape entries to the caller's callback.</summary>
/// <param name="callback">The caller's function: called once per entry with the entry and user;
///   it returns nonzero to go on, 0 to stop. The entry is valid only during the call.</param>
/// <param name="first">The first entry to deliver, 1 to last.</param>
/// <param name="last">The last entry to deliver; only its low 16 bits are used. Keep it at or
///   below the entry count: entries above it hold no valid data.</param>
/// <param name="user">Any 32-bit value, handed to the callback unchanged. Too small for a pointer
///   on 64-bit systems.</param>
function CREnumCTEntriesFromShopping2(callback: TControlTapeCallback; first: Int32; last: UInt32;
  user: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CREnumCTEntriesFromShopping2';

/// <summary>Reads the control tape's state and header: whether a shift is open, the state byte,
///   the date and time, and the entry count.</summary>
/// <param name="info">Receives every field.</param>
function CRGetCTInfo(var info: TControlTapeInfo): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetCTInfo';

/// <summary>Reads the selected parts of the control tape's state and header.</summary>
/// <param name="info">Receives the selected fields; the others keep their values. May be nil only
///   when flags select no field.</param>
/// <param name="flags">Which fields to read, OR-ed: 0x01 CR_CT_DATE_TIME (day, month, year, hour,
///   minute), 0x02 CR_CT_ENTRY_COUNT, 0x04 CR_CT_STATE_BYTE, 0x08 CR_CT_SHIFT_OPEN. Other bits are
///   ignored; 0 reads nothing and returns 0.</param>
function CRGetCTInfoEx(info: PControlTapeInfo; flags: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetCTInfoEx';

/// <summary>Has the register close its control tape.</summary>
function CRCloseCT: TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRCloseCT';

{ ---- State and peripherals ------------------------------------------------- }

/// <summary>Reads the register's drawer and printing permissions and its lock flag.</summary>
/// <param name="state">Receives the bits 0x1 CR_STATE_DRAWER_ALLOWED (the drawer may be opened),
///   0x2 CR_STATE_PRINT_ALLOWED (checks may be printed) and 0x4 CR_STATE_LOCKED (the lock flag is
///   set); other bits are 0.</param>
function CRGetState(var state: UInt32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRGetState';

/// <summary>Allows or forbids opening the cash drawer.</summary>
/// <param name="allow">Nonzero allows, 0 forbids.</param>
function CRAllowBoxMove(allow: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRAllowBoxMove';

/// <summary>Allows or forbids printing checks.</summary>
/// <param name="allow">Nonzero allows, 0 forbids.</param>
function CRAllowPrintCheck(allow: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRAllowPrintCheck';

/// <summary>Opens the cash drawer.</summary>
function CRBoxOut: TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRBoxOut';

/// <summary>Shows a text on the register's customer display.</summary>
/// <param name="text">ANSI text; its first 16 bytes are shown, a shorter text is padded with
///   spaces. Must not be nil.</param>
/// <param name="position">Display position; only the low 8 bits are sent.</param>
/// <param name="flag">0 or nonzero; sent as 0 or 1.</param>
function CRDisplay(text: PAnsiChar; position: UInt32; flag: Int32): TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRDisplay';

/// <summary>Runs the register's device test routine.</summary>
function CRTestTPD: TResultCode;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnoloLibrary name 'CRTestTPD';

/// <summary>A sentence for a result code, for people and logs.</summary>
function VarnoloResultText(Code: Int32): string;

implementation

function VarnoloResultText(Code: Int32): string;
begin
  case Code of
    CR_OK:
      Result := 'Done.';
    CR_ERR_PORT_CLOSED:
      Result := 'No session: the port is not open (call CRInitInterface first).';
    CR_ERR_OUT_OF_RANGE:
      Result := 'An argument, address or length is out of its range.';
    CR_ERR_NOT_CARRIED_OUT:
      Result := 'Not carried out: an argument was not recognised or this firmware has no such routine.';
    CR_ERR_NO_REPLY:
      Result := 'No complete, intact reply in time: for a document, check the tape count before repeating it.';
    CR_ERR_SHIFT_OPEN:
      Result := 'A shift is open: close it first.';
    CR_ERR_WRONG_STATE:
      Result := 'The register''s state does not allow it: no shift open, nothing to annul, or the tape may not be closed.';
    CR_ERR_CONFIGURATION:
      Result := 'The register''s configuration does not allow it.';
    CR_ERR_SHIFT_REFUSED:
      Result := 'The register refused further documents: close the shift.';
    CR_ERR_TAPE_FULL:
      Result := 'The control tape has no room for the check: close the shift and the tape.';
    CR_ERR_GOODS_EMPTY:
      Result := 'The goods-base entry is empty.';
    CR_ERR_NOT_ENOUGH_CASH:
      Result := 'Not enough cash: paid by the customer, or held in the drawer.';
    CR_ERR_AMOUNT_TOO_LARGE:
      Result := 'An amount or a line sum is above 99999.99.';
    1..255:
      Result := 'The register refused the request with its own status code.';
  else
    Result := 'Unknown result code.';
  end;
end;

end.
