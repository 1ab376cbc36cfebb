"""Finding and loading libvarnolo.so / Varnolo.dll, and declaring its 70 functions."""

from __future__ import annotations

import ctypes
import os
import sys
from pathlib import Path
from typing import Any, List, Optional, Tuple

from ._prototypes import PROTOTYPES
from .errors import LibraryError

WINDOWS = sys.platform == "win32"
LIBRARY_NAMES: Tuple[str, ...] = ("Varnolo.dll",) if WINDOWS else ("libvarnolo.so.1", "libvarnolo.so")
SYSTEM_NAME = "Varnolo.dll" if WINDOWS else "libvarnolo.so.1"

_Loader: Any = ctypes.WinDLL if WINDOWS else ctypes.CDLL  # type: ignore[attr-defined]


def library_candidates() -> List[str]:
    """Where the library is looked for, in order: VARNOLO_LIBRARY, beside the
    package, then the system's loader by name."""
    found: List[str] = []
    override = os.environ.get("VARNOLO_LIBRARY")
    if override:
        found.append(override)
    here = Path(__file__).resolve().parent
    found += [str(here / name) for name in LIBRARY_NAMES if (here / name).is_file()]
    found.append(SYSTEM_NAME)
    return found


def load(path: str) -> Any:
    """Loads one library file and declares its functions; LibraryError when it
    cannot be loaded or is not a Varnolo library."""
    try:
        lib = _Loader(path)
    except OSError as error:
        raise LibraryError(f"cannot load the Varnolo library {path!r}: {error}") from error
    missing = [name for name in PROTOTYPES if not hasattr(lib, name)]
    if missing:
        raise LibraryError(
            f"{path!r} is not a Varnolo library: it lacks {len(missing)} of the "
            f"{len(PROTOTYPES)} functions ({', '.join(missing[:3])}...)"
        )
    for name, (restype, argtypes) in PROTOTYPES.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = list(argtypes)
    return lib


_loaded: Optional[Any] = None


def library() -> Any:
    """The library of this process, loaded at first use.

    With VARNOLO_LIBRARY set only that file is tried: a wrong path is an
    error, never a silent fall back to another copy."""
    global _loaded
    if _loaded is None:
        override = os.environ.get("VARNOLO_LIBRARY")
        if override:
            _loaded = load(override)
        else:
            errors = []
            for candidate in library_candidates():
                try:
                    _loaded = load(candidate)
                    break
                except LibraryError as error:
                    errors.append(str(error))
            else:
                raise LibraryError(
                    "the Varnolo library was not found (set VARNOLO_LIBRARY to its path): "
                    + "; ".join(errors)
                )
    return _loaded
