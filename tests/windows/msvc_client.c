/* A program as Microsoft's compiler and linker make it: compiled for the
 * MSVC ABI, linked with /SAFESEH against the kit's import library
 * Varnolo.lib and no C runtime. It sells one line on the register on COM1
 * and tells what the library answered, one line per call:
 *
 *   init 1
 *   sale 0
 *   tape 2
 *   destroy 0
 *
 * and exits with the number of calls that did not answer as expected. */
#include "varnolo.h"

/* The few kernel32 functions it needs, declared as <windows.h> would. */
typedef void* Handle;
__declspec(dllimport) Handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* Without the C runtime, the program says itself that it uses floating point. */
int _fltused = 1;

static void Print(const char* what, long value) {
  char line[64];
  unsigned long n = 0;
  unsigned long written = 0;
  char digits[16];
  int count = 0;
  unsigned long magnitude = value < 0 ? (unsigned long)-value : (unsigned long)value;
  while (*what) line[n++] = *what++;
  line[n++] = ' ';
  if (value < 0) line[n++] = '-';
  do {
    digits[count++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  while (count) line[n++] = digits[--count];
  line[n++] = '\n';
  WriteFile(GetStdHandle((unsigned long)-11), line, n, &written, 0);
}

void __stdcall start(void) {
  unsigned int wrong = 0;
  int32_t opened = CRInitInterface(1, 0);
  Print("init", opened);
  wrong += opened != 1;

  CheckItem line;
  line.quantity = 2;
  line.price = 3.625; /* cut to 3.62 by the library and written back */
  line.raisePercent = 0;
  line.discountPercent = 0;
  line.section = 1;
  line.taxNumber = 0;
  ResultCode sold = CRCreateCheck(&line, 1, 10, 1, 0);
  Print("sale", sold);
  Print("price cents", (long)(line.price * 100 + 0.5));
  wrong += sold != 0;

  uint16_t entries = 0;
  ResultCode read = CRGetNumOfShoppings(&entries);
  Print("tape", read == 0 ? entries : -read);
  wrong += read != 0;

  Print("destroy", CRDestroyInterface());
  ExitProcess(wrong);
}
