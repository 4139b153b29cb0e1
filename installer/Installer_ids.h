// Control ids of the setup program's form template (TFRMMAIN), also read
// by the .rc. Each page's controls lie in a range of their own, by which
// the page control shows and hides them.
#pragma once

#define IDC_PNLIMAGE 100
#define IDC_IMGLOGO 101
#define IDC_TABSTABCONTROL 102
#define IDC_PNLBUTTONS 103
#define IDC_BTNEXIT 104
#define IDC_BTNNEXT 105
#define IDC_BTNBACK 106
// Page n (0 to 6) holds the ids IDC_PAGE_FIRST + 10 n to IDC_PAGE_FIRST + 10 n + 9.
#define IDC_PAGE_FIRST 110
#define IDC_PAGE_SPAN 10

#define IDC_TXTWELCOME 110
#define IDC_LABEL1 111
#define IDC_TXTCLOSEFMP 120
#define IDC_LBLINSTALLINTO 130
#define IDC_CHKINSTALL4 131
#define IDC_CHKINSTALL5 132
#define IDC_LBLSEARCHING 140
#define IDC_LBLSEARCHPATH 141
#define IDC_GBOXFMP4 150
#define IDC_LBLWILLINSTALL4 151
#define IDC_EDTINSTALL4PATH 152
#define IDC_BTNBROWSE4 153
#define IDC_GBOXFMP5 155
#define IDC_LBLWILLINSTALL5 156
#define IDC_EDTINSTALL5PATH 157
#define IDC_BTNBROWSE5 158
#define IDC_LBLINSTALL 160
#define IDC_TXTFINISHED 170
