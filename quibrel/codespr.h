// Code sprites: the shootable targets.
//
// A code sprite can be drawn, on request, as one of four code patterns instead of its
// image: horizontal stripes of white (palette index 255) and black (0) rows over the
// sprite's opaque shape, repeating every four rows, counted upward from the bottom row of
// the drawn rectangle (always white):
//   code 0  white, black, white, black       code 2  white, black, black, white
//   code 1  white, black, black, black       code 3  white, white, black, white
// The 8-bit blitter paints them: blit mode 8 + code, or 12 + code in flash mode, where the
// stripes stand inside a black frame. The light gun (or the pixel decoder of the shooting
// activity) tells from the pattern which target a shot points at.
#ifndef CODESPR_H
#define CODESPR_H

#include "cxsuper.h"
#include "cxsprite.h"

class CodeSpriteBase : public CxSuperBase {
public:
    enum : long {
        NO_CODE = -1,
        NUM_CODES = 4,
    };

    CodeSpriteBase();
    ~CodeSpriteBase() override;

    // Draws the code's pattern (0 to 3) from the next redraw on, pausing the object's own
    // animation so that the pattern stands still. A new code replaces the one shown.
    virtual void ShowCode(long code, BOOL flashMode);
    // Back to the image: blit mode 0 when a code was shown (a blit mode set by somebody
    // else while no code was shown is left alone); the animation resumes.
    virtual void ClearCode();

    long GetCode() const { return m_nCode; }
    BOOL IsCodeShown() const { return m_bCodeShown ? TRUE : FALSE; }

protected:
    // The sprite that draws the object, or null.
    CxSprite* GetCodeSprite();

    long m_nCode;               // 0 to 3, or NO_CODE
    unsigned long m_bCodeShown; // a pattern is in force on the sprite
};

// A target: a sprite with the code patterns.
class CodeSprite : public CodeSpriteBase, public CxSprite {
public:
    CodeSprite();
    ~CodeSprite() override;

    // The sprite part.
    CxDisplayObject* GetDisplayObject() override;
    // The sprite takes the state's frame image (shared: the state owns it) with the
    // state's number of unique frames; its size becomes one frame of it.
    void ApplyState(CSpriteInfo* state) override;

    CxSprite* GetSprite() { return this; }
};

#endif
