"""The 70 functions' prototypes and the tape callback's type.

Made by bindings/generate from bindings/interface.toml; do not edit."""

from __future__ import annotations

import ctypes
import sys
from ctypes import POINTER, c_char_p, c_double, c_int32, c_uint16, c_uint32
from typing import Any, Dict, Sequence, Tuple

from . import _records as r

WINDOWS = sys.platform == "win32"

if WINDOWS:  # the DLL's functions and its tape callback use the standard Windows convention
    FUNCTYPE: Any = ctypes.WINFUNCTYPE  # type: ignore[attr-defined]
else:
    FUNCTYPE = ctypes.CFUNCTYPE

ControlTapeCallback = FUNCTYPE(c_int32, POINTER(r.ControlTapeEntry), c_int32)

# name: (result type, argument types); result None = void
PROTOTYPES: Dict[str, Tuple[Any, Sequence[Any]]] = {
    # Session
    "CRInitInterface": (c_int32, (c_uint32, c_int32)),
    "CRDestroyInterface": (c_int32, ()),
    "CRLockCashRegister": (c_int32, ()),
    "CRUnlockCashRegister": (c_int32, ()),
    "CRGetIGBSize": (c_int32, (POINTER(c_int32),)),
    "CRGetCRNumber": (c_uint32, ()),
    "CREGBQueryAnswer": (c_int32, (c_int32, c_int32, c_int32, c_int32)),
    # Configuration
    "CRConfigure": (c_int32, (POINTER(r.RegisterConfiguration),)),
    "CRConfigureEx": (c_int32, (POINTER(r.RegisterConfiguration), c_uint32)),
    "CRGetConfiguration": (c_int32, (POINTER(r.RegisterConfiguration),)),
    "CRGetConfigurationEx": (c_int32, (POINTER(r.RegisterConfiguration), c_uint32)),
    "CRGetQuickConfig": (None, (POINTER(r.RegisterConfiguration),)),
    # Clock
    "CRGetTimeDate": (c_int32, (POINTER(r.TimeDate),)),
    "CRSetTimeDate": (c_int32, (r.TimeDate,)),
    "CRSetTimeDateRef": (c_int32, (POINTER(r.TimeDate),)),
    # Device options
    "CRSetDigits": (c_int32, (c_uint32,)),
    "CRGetDigits": (c_int32, (POINTER(c_int32),)),
    "CRSetPrintMode": (c_int32, (c_uint32, c_int32)),
    "CRGetPrintMode": (c_int32, (POINTER(c_int32), POINTER(c_int32))),
    "CRSetInputMode": (c_int32, (c_int32,)),
    "CRGetInputMode": (c_int32, (POINTER(c_int32),)),
    "CRSetSound": (c_int32, (c_int32,)),
    "CRGetSound": (c_int32, (POINTER(c_int32),)),
    "CRSetSuspendTime": (c_int32, (c_uint32,)),
    "CRGetSuspendTime": (c_int32, (POINTER(c_int32),)),
    # Rates and names
    "CRSetDiscountOrRaiseVal": (c_int32, (c_double, c_int32)),
    "CRGetDiscountOrRaiseVal": (c_int32, (POINTER(c_double), c_int32)),
    "CRSetTaxVal": (c_int32, (c_double, c_uint32)),
    "CRGetTaxVal": (c_int32, (POINTER(c_double), c_uint32)),
    "CRSetDiscountOrRaiseName": (c_int32, (c_char_p, c_int32)),
    "CRGetDiscountOrRaiseName": (c_int32, (c_char_p, c_int32)),
    "CRSetTaxName": (c_int32, (c_char_p, c_uint32)),
    "CRGetTaxName": (c_int32, (c_char_p, c_uint32)),
    # Texts
    "CRSetHeader": (c_int32, (c_char_p,)),
    "CRGetHeader": (c_int32, (c_char_p,)),
    "CRSetFooter": (c_int32, (c_char_p,)),
    "CRGetFooter": (c_int32, (c_char_p,)),
    "CRSetSectionName": (c_int32, (c_char_p, c_uint32)),
    "CRGetSectionName": (c_int32, (c_char_p, c_uint32)),
    "CRSetCashierName": (c_int32, (c_char_p, c_uint32)),
    "CRGetCashierName": (c_int32, (c_char_p, c_uint32)),
    # Cashiers and goods base
    "CRSetCurrentCashier": (c_int32, (c_uint32,)),
    "CRGetCurrentCashier": (c_int32, (POINTER(c_int32),)),
    "CRSetInternalGBEntry": (c_int32, (POINTER(r.GoodsEntry), c_uint32)),
    "CRGetInternalGBEntry": (c_int32, (POINTER(r.GoodsEntry), c_uint32)),
    # Checks
    "CRCreateCheck": (c_int32, (POINTER(r.CheckItem), c_uint32, c_double, c_int32, c_int32)),
    "CRCreateCheckEx": (c_int32, (POINTER(r.CheckItemEx), c_uint32, c_double, c_int32, c_int32)),
    "CRCreateIntGBCheck": (c_int32, (POINTER(r.CheckItem), c_int32)),
    "CRCreateDecoratedCheck": (c_int32, (POINTER(r.DecoratedCheck),)),
    "CRCreateInputCheck": (c_int32, (c_double,)),
    "CRCreateTakeoffCheck": (c_int32, (c_double,)),
    "CRCreatePackCheck": (c_int32, (c_uint32, c_double)),
    "CRCreateMoneyBackCheck": (c_int32, (c_uint32, c_double)),
    "CRAnnulCheck": (c_int32, ()),
    # Reports, shift and trade totals
    "CRReport": (c_int32, (c_int32,)),
    "CRCloseSwitch": (c_int32, ()),
    "CRGetTradeResults": (c_int32, (POINTER(r.TradeTotals), POINTER(r.TradeCounters), c_uint32, c_int32)),
    # Control tape
    "CRGetNumOfShoppings": (c_int32, (POINTER(c_uint16),)),
    "CREnumControlTapeEntries": (c_int32, (ControlTapeCallback, c_int32)),
    "CREnumCTEntriesFromShopping": (c_int32, (ControlTapeCallback, c_int32, c_int32)),
    "CREnumCTEntriesFromShopping2": (c_int32, (ControlTapeCallback, c_int32, c_uint32, c_int32)),
    "CRGetCTInfo": (c_int32, (POINTER(r.ControlTapeInfo),)),
    "CRGetCTInfoEx": (c_int32, (POINTER(r.ControlTapeInfo), c_uint32)),
    "CRCloseCT": (c_int32, ()),
    # State and peripherals
    "CRGetState": (c_int32, (POINTER(c_uint32),)),
    "CRAllowBoxMove": (c_int32, (c_int32,)),
    "CRAllowPrintCheck": (c_int32, (c_int32,)),
    "CRBoxOut": (c_int32, ()),
    "CRDisplay": (c_int32, (c_char_p, c_uint32, c_int32)),
    "CRTestTPD": (c_int32, ()),
}
