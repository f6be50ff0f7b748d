// CxPalette: a table of 256 colours and the Windows palette (HPALETTE) built from it.
//
// The table holds RGBQUADs (blue, green, red, flags). The window application creates the
// default palette and hands it to the screen; images of 8 bits per pixel give theirs.
// The palette never deletes its Windows palette: a screen or a window may still have it
// selected when the palette object goes away.
#ifndef CXPAL_H
#define CXPAL_H

#include "zylcore.h"

class CxFileBuffer;

// Flags of CxPalette::Create and CxPalette::CreateDefault.
enum : unsigned short {
    ZYL_PAL_NOCOLLAPSE = 0x0000, // entries 10 to 245 PC_NOCOLLAPSE, the 20 static colours plain
    ZYL_PAL_ANIMATE = 0x0001,    // entries 10 to 244 PC_RESERVED (animated with SetColor)
    ZYL_PAL_EXPLICIT = 0x0002,   // every entry PC_EXPLICIT: entry i names hardware index i
};

class CxPalette : public CxObject, public CxError {
public:
    enum { NUM_COLORS = 256 };

    CxPalette();
    explicit CxPalette(const char* name);
    explicit CxPalette(HPALETTE palette);
    virtual ~CxPalette();

    // The colour table: 256 entries of 4 bytes, blue first.
    virtual RGBQUAD* GetEntries();
    HPALETTE GetHPalette() const;

    void Attach(HPALETTE palette);
    void Detach();

    ERROR_CODE Load(const char* name, WORD flags = 0);
    ERROR_CODE LoadPalette(const CxFileBuffer& buffer, WORD flags = 0);
    // Copies count entries (4 bytes each: blue, green, red, flags) into the table and
    // builds the Windows palette of count entries.
    ERROR_CODE Create(const BYTE* entries, int count, WORD flags = 0);
    ERROR_CODE CreateDefault(WORD flags = 0);

    // A new palette (owned by the caller) on a copy of the Windows palette, or null.
    CxPalette* Duplicate();
    static HPALETTE CopyWindowsPalette(HPALETTE palette);

    UINT GetNearestIndex(COLORREF color) const;
    COLORREF GetColor(BYTE index) const;
    // Changes one entry of the Windows palette (AnimatePalette); the table stays.
    BOOL SetColor(BYTE index, COLORREF color);
    void CopyColors(const CxPalette* source);

private:
    RGBQUAD m_aColors[NUM_COLORS];
    HPALETTE m_hPalette;
};

#endif
