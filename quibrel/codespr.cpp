// Code sprites: the four stripe patterns drawn over a target's shape.
#include "codespr.h"

#include "cxbitmap.h"

// Switches a sprite between its picture and a stripe pattern through the blit mode alone, leaving
// the image untouched. ShowCode sets m_bCodeShown, and ClearCode resets the blit mode only when it
// finds that flag set.
CodeSpriteBase::CodeSpriteBase() : m_nCode(NO_CODE), m_bCodeShown(0) {}

CodeSpriteBase::~CodeSpriteBase() {}

CxSprite* CodeSpriteBase::GetCodeSprite()
{
    CxDisplayObject* obj = GetDisplayObject();
    if (!ZYL_CHECK(obj != nullptr && CxObject::IsValidObject(obj)))
        return nullptr;
    return dynamic_cast<CxSprite*>(obj);
}

void CodeSpriteBase::ShowCode(long code, BOOL flashMode)
{
    CxSprite* sprite = GetCodeSprite();
    if (!sprite)
        return;
    if (!ZYL_CHECK(code >= 0 && code < NUM_CODES))
        return;
    // An animation already paused is left alone, so a second code can follow the first without
    // ClearCode between them.
    if (m_cAnimation.IsRunning() && !m_cAnimation.IsPaused())
        m_cAnimation.Pause();
    m_nCode = code;
    // Code 2 gives blit mode 10, or 14 in flash mode.
    sprite->SetBlitMode(code + (flashMode ? BLIT_FRAMED_FIRST : BLIT_STRIPE_FIRST));
    m_bCodeShown = 1;
    sprite->Show();
}

void CodeSpriteBase::ClearCode()
{
    CxSprite* sprite = GetCodeSprite();
    if (!sprite)
        return;
    if (m_cAnimation.IsPaused())
        m_cAnimation.Resume();
    m_nCode = NO_CODE;
    if (m_bCodeShown) {
        sprite->SetBlitMode(BLIT_COPY);
        sprite->Show();
    }
    m_bCodeShown = 0;
}

CodeSprite::CodeSprite() {}

CodeSprite::~CodeSprite() { RemoveAllStates(); }

CxDisplayObject* CodeSprite::GetDisplayObject() { return static_cast<CxSprite*>(this); }

void CodeSprite::ApplyState(CSpriteInfo* state)
{
    ZYL_VALIDATE_VOID();
    if (!state)
        return;
    CxBitmap* image = state->GetImage();
    if (!image)
        return;
    long frames = state->GetNumUniqueFrames();
    // An unusable frame count makes the whole image one frame, which also keeps the division below
    // from dividing by zero.
    if (frames < 1 || frames > MAX_UNIQUE_FRAMES)
        frames = 1;
    SetImage(image, (short)frames);
    SetSharedImage(TRUE);
    SetSize(image->GetWidth() / frames, image->GetHeight());
}
