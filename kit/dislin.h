// The plotting and widget kit as the program sees it: DISLIN's routine names, in double
// precision, with C++ types. Texts come as string views and may carry trailing blanks; outputs
// come back through references. Nothing here pulls in X, Motif or cairo.
#pragma once

#include <string>
#include <string_view>

// ---- Device, session and page ----
void METAFL(std::string_view device);
void SETFIL(std::string_view file);
void WINSIZ(int width, int height);
void WINMOD(std::string_view mode);
void WINKEY(std::string_view key);
void WINTIT(std::string_view title);
void SCRMOD(std::string_view mode);
void GIFMOD(std::string_view onOff, std::string_view what);
void PNGMOD(std::string_view onOff, std::string_view what);
void ERRDEV(std::string_view device);
void ERRFIL(std::string_view file);
void ERRMOD(std::string_view key, std::string_view onOff);
void PAGE(int width, int height);
void SETPAG(std::string_view format);
void PAGMOD(std::string_view mode);
void PAGORG(std::string_view origin);
void DISINI();
void ERASE();
void PAGFLL(int color);
void SENDBF();
void DISFIN();
void GETPAG(int& width, int& height);
void SETXID(int id, std::string_view kind);

// ---- Colours, lines and fills ----
void SETVLT(std::string_view table);
void SETCLR(int color);
void AXCLRS(int color, std::string_view what, std::string_view axes);
void SHDPAT(int pattern);
void LINWID(int width);
void SOLID();
void DASHM();
void DOTL();
void THKCRV(int thickness);
void CHNCRV(std::string_view what);

// ---- Texts ----
void HEIGHT(int height);
void TXTJUS(std::string_view justification);
void MESSAG(std::string_view text, int x, int y);
void SIMPLX();
void PSFONT(std::string_view font);
void MIXALF();
void SMXALF(std::string_view alphabet, std::string_view shiftIn, std::string_view shiftOut,
            int number);
void LINESP(double factor);

// ---- Axis systems ----
void AXSPOS(int x, int y);
void AXSLEN(int width, int height);
void TICPOS(std::string_view position, std::string_view axes);
void TICLEN(int major, int minor);
void TICKS(int count, std::string_view axes);
void LABDIG(int digits, std::string_view axes);
void LABELS(std::string_view type, std::string_view axes);
void AX2GRF();
void FRAME(int thickness);
void NAME(std::string_view title, std::string_view axes);
void NAMJUS(std::string_view justification, std::string_view axes);
void NOLINE(std::string_view axes);
void SETSCL(const double* values, int count, std::string_view axes);
void RESET(std::string_view name);
void GRAF(double xa, double xe, double xOrigin, double xStep, double ya, double ye, double yOrigin,
          double yStep);
void GRID(int nx, int ny);
void ENDGRF();
void NOCHEK();

// ---- Curves and symbols ----
void INCMRK(int increment);
void CURVE(const double* x, const double* y, int count);
void HSYMBL(int size);
void RLSYMB(int symbol, double x, double y);
void SYMBOL(int symbol, int x, int y);

// ---- Legend ----
void LEGINI(std::string& buffer, int lines, int maxChars);
void LEGTIT(std::string_view title);
void LEGOPT(double patternFactor, double gapFactor, double extraFactor);
void LEGPAT(int style, int thickness, int symbol, int color, int pattern, int line);
void LEGLIN(std::string& buffer, std::string_view text, int line);
void LEGEND(const std::string& buffer, int corner);

// ---- Shapes ----
void RECTAN(int x, int y, int width, int height);
void RNDREC(int x, int y, int width, int height, int option);
void LINE(int x1, int y1, int x2, int y2);

// ---- Cursor, screen and utilities ----
void CSRTYP(std::string_view type);
void CSRMOD(std::string_view mode, std::string_view what);
// SET mode: moves the pointer to (x, y). READ mode: waits for a key or a mouse button in the
// plot window and returns the position (page units, y down from the top of the page) and the key
// code: 5 button 1, 6 buttons 2 and 3, 13 Return, 27 Escape, 1 to 4 the arrows left, up, right
// and down, otherwise the character's code (negative beyond ASCII); 0 when the window is closed
// (the Exit menu's OK or Quit, the window manager's close) or nobody can answer. Keys and clicks
// are kept in the order they came until they are read.
void CSRPOS(int& x, int& y, int& key);
// Screen size in pixels; 0 and 0 when no display can be reached.
void GETSCR(int& width, int& height);
// Upper-cases the letters a to z in place.
void UPSTR(std::string& text);

// ---- Widgets ----
using WidgetCallback = void (*)(int& id);

void SWGPOP(std::string_view option);
void SWGHLP(std::string_view text);
void SWGPOS(int x, int y);
void SWGSIZ(int width, int height);
void SWGTIT(std::string_view title);
void SWGSPC(double xSpacing, double ySpacing);
void SWGWTH(int chars);
void SWGJUS(std::string_view justification, std::string_view kind);
void WGINI(std::string_view layout, int& id);
void WGBAS(int parent, std::string_view layout, int& id);
void WGOK(int parent, int& id);
void WGQUIT(int parent, int& id);
void WGPBUT(int parent, std::string_view label, int& id);
void WGCMD(int parent, std::string_view label, std::string_view command, int& id);
// The kit's own addition: whether the latest press of a command button started its command: 1
// it started (whatever it then returned), 0 the shell could not find or execute it, -1 the button
// was not pressed yet. The kit reports the button to its callback once the command has returned.
void GWGCMD(int id, int& started);
void WGFIL(int parent, std::string_view label, std::string_view file, std::string_view mask,
           int& id);
void GWGFIL(int id, std::string& file);
void WGSTXT(int parent, int visibleLines, int maxLines, int& id);
void SWGTXT(int id, std::string_view text);
void SWGCBK(int id, WidgetCallback callback);
void SWGFOC(int id);
void WGLIS(int parent, std::string_view items, int selected, int& id);
void GWGLIS(int id, int& item);
void SWGLIS(int id, int item);
// (items, "LIST") replaces a list's items; ("ACTIVE" or "INACTIVE", "STATUS") makes a widget
// editable or not; (any text, "CLEAR") empties a text area.
void SWGATT(int id, std::string_view value, std::string_view attribute);
void WGLTXT(int parent, std::string_view label, std::string_view text, int percent, int& id);
void GWGTXT(int id, std::string& text);
void WGBUT(int parent, std::string_view label, int value, int& id);
void SWGBUT(int id, int value);
void MSGBOX(std::string_view text);
void WGDRAW(int parent, int& id);
void REAWGT();
void SENDOK();
void WGFIN();
