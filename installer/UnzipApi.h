// Our declarations of the public interface of Info-ZIP UnZip's Win32 DLL
// (unzip32.dll, release 6.0), as its documented header gives the records
// and the single-entry extraction call. Only what the installer uses.
#pragma once

#include <windows.h>

#include <cstddef>

extern "C" {

typedef unsigned long long z_uint8;

typedef int(WINAPI DLLPRNT)(LPSTR text, unsigned long size);
typedef int(WINAPI DLLPASSWORD)(LPSTR pwbuf, int bufsiz, LPCSTR promptmsg, LPCSTR entryname);
typedef int(WINAPI DLLSERVICE)(LPCSTR entryname, z_uint8 uncomprsiz);
typedef int(WINAPI DLLSERVICE_I32)(LPCSTR entryname, unsigned long ucsz_lo, unsigned long ucsz_hi);
typedef void(WINAPI DLLSND)(void);
typedef int(WINAPI DLLREPLACE)(LPSTR efnam, unsigned efbufsiz);
typedef void(WINAPI DLLMESSAGE)(z_uint8 ucsize, z_uint8 csize, unsigned cfactor, unsigned mo, unsigned dy,
                                unsigned yr, unsigned hh, unsigned mm, char c, LPCSTR filename,
                                LPCSTR methbuf, unsigned long crc, char fCrypt);
typedef void(WINAPI DLLMESSAGE_I32)(unsigned long ucsiz_l, unsigned long ucsiz_h, unsigned long csiz_l,
                                    unsigned long csiz_h, unsigned cfactor, unsigned mo, unsigned dy,
                                    unsigned yr, unsigned hh, unsigned mm, char c, LPCSTR filename,
                                    LPCSTR methbuf, unsigned long crc, char fCrypt);

// The callbacks the library calls, and the totals it fills when listing.
typedef struct {
  DLLPRNT* print;
  DLLSND* sound;
  DLLREPLACE* replace;
  DLLPASSWORD* password;
  DLLMESSAGE* SendApplicationMessage;
  DLLSERVICE* ServCallBk;
  DLLMESSAGE_I32* SendApplicationMessage_i32;
  DLLSERVICE_I32* ServCallBk_i32;
  z_uint8 TotalSizeComp;
  z_uint8 TotalSize;
  z_uint8 NumMembers;
  unsigned CompFactor;
  WORD cchComment;
} USERFUNCTIONS, *LPUSERFUNCTIONS;

// The library refuses an option record of another layout version.
#define UZ_DCL_STRUCTVER 0x600

// The options of one extraction.
typedef struct {
  unsigned StructVersID;
  int ExtractOnlyNewer;
  int SpaceToUnderscore;
  int PromptToOverwrite;
  int fQuiet;
  int ncflag;
  int ntflag;
  int nvflag;
  int nfflag;
  int nzflag;
  int ndflag;  // 1: recreate the archive's folders below the target, refusing "../"
  int noflag;  // overwrite existing files without asking
  int naflag;
  int nZIflag;
  int B_flag;
  int C_flag;
  int D_flag;
  int U_flag;
  int fPrivilege;
  LPSTR lpszZipFN;
  LPSTR lpszExtractDir;
} DCL, *LPDCL;

static_assert(offsetof(DCL, fPrivilege) == 18 * sizeof(int),
              "the option record's fields are 32-bit, in order");

// Answers a PKWARE-style code: 0 success, 1 warning, 2 and above errors
// (9 no archive, 11 no matching entry).
typedef int(WINAPI* WizSingleEntryUnzipProc)(int ifnc, char** ifnv, int xfnc, char** xfnv, LPDCL lpDCL,
                                             LPUSERFUNCTIONS lpUserFunc);
}
