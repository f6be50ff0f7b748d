// Printing and GDI-font strips: free functions that work with GDI beside the window
// application.
//
// An image (the application's screen, an image file or any drawing surface) is printed as a
// one-page document named "Printout", on the default printer or on one chosen in the print
// dialog: placed half an inch from the left and top edges and scaled to the page height less
// one inch, keeping its aspect ratio; a picture too wide for that (a wide picture on a
// portrait page) is scaled to the page width less one inch instead, so it lies whole on the
// page in either orientation.
//
// ZylCreateFontBitmap renders the characters 0 to 127 of a GDI face into a font strip that
// CxFont::CreateFont cuts into glyphs: separator columns of colour 255, glyph pixels 0 on the
// background 9 (the strip's colour key).
#ifndef ZYLPRINT_H
#define ZYLPRINT_H

#include "zylcore.h"

class CxBitmap;
class CxDrawSurface;
class CxString;

// Prints the surface. ERR_UNKNOWN when there is no application window, no printer device
// context, or a print step fails; ERR_MEMORY when the surface's pixels, or the copy of rows
// that are not padded to 4 bytes, cannot be had. A started document that fails is aborted:
// no page without its picture comes out.
ERROR_CODE ZylPrintImage(CxDrawSurface* surface, BOOL landscape, BOOL useDialog);
// Prints the drawing surface of the application's screen; ERR_UNKNOWN without an
// application or a screen.
ERROR_CODE ZylPrintAppImage(BOOL landscape, BOOL useDialog);
// Loads the image file into a temporary bitmap and prints it; the load's or the print's error
// (ERR_MEMORY also when the bitmap, or the copy of the name it is loaded by, cannot be had).
ERROR_CODE ZylPrintImageFile(const char* name, BOOL landscape, BOOL useDialog);

// A printer device context (from the print dialog, or for the default printer in the asked
// orientation), or null. Release it with ZylReleasePrinterDC.
HDC ZylGetPrinterDC(HWND owner, BOOL useDialog, BOOL landscape);
// Frees the stored printer settings and deletes the device context: DeleteDC's result.
BOOL ZylReleasePrinterDC(HDC dc);

// A new font strip of the face at the given height (owned by the caller), or null.
CxBitmap* ZylCreateFontBitmap(const CxString& face, long height);

#endif
