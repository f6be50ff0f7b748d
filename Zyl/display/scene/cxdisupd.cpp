// The display root, the screen surface and the dirty rectangles of CxDisplayObject, and the
// update walk that redraws them from the root into the screen surface.
#include "cxdisobj.h"
#include "cxsurf.h"

CxDrawSurface* CxDisplayObject::m_pScreenSurface = nullptr;
CxDisplayObject* CxDisplayObject::m_pRoot = nullptr;
CxLinkedList<CxRect> CxDisplayObject::m_cDirtyList __attribute__((init_priority(200)));

void CxDisplayObject::SetScreen(CxDrawSurface* surface)
{
    m_pScreenSurface = surface;
    if (!surface)
        return;
    if (!m_pRoot)
        m_pRoot = ZYL_NEW CxDisplayObject();
    if (!m_pRoot)
        return;
    long w = surface->GetWidth(), h = surface->GetHeight();
    m_pRoot->SetSize(w, h);
    m_pRoot->SetPos(0, 0, ZYL_ANCHOR_TOPLEFT);
    // The whole screen becomes dirty, which covers every rectangle inside it; those of a
    // larger screen before it would stay outside the new root (and be presented there).
    ClearDirtyList();
    CxRect all(0, 0, w - 1, h - 1);
    Invalidate(&all);
}

ERROR_CODE CxDisplayObject::SetScreenSurface(CxDrawSurface* surface)
{
    SetScreen(surface);
    return ERR_NONE;
}

ERROR_CODE CxDisplayObject::ShutdownDisplay()
{
    CxDisplayObject* root = m_pRoot;
    m_pRoot = nullptr;
    delete root;
    SetScreen(nullptr);
    return ERR_NONE;
}

ERROR_CODE CxDisplayObject::Invalidate(const CxRect* screenRect)
{
    if (!ZYL_CHECK(screenRect != nullptr))
        return ERR_NONE;
    CxRect c(*screenRect);
    if (m_pRoot) {
        CxRect limit;
        m_pRoot->GetRect(limit);
        if (!c.Intersect(&c, &limit))
            return ERR_NONE;
    } else if (c.IsEmpty()) {
        return ERR_NONE;
    }
    // Swallow every dirty rectangle that shares a pixel with c, walking again from the head
    // after each merge (the grown rectangle may now meet one passed before).
    BOOL merged = TRUE;
    while (merged) {
        merged = FALSE;
        for (CxListNode<CxRect>* n = m_cDirtyList.GetHead(); n; n = n->GetNext()) {
            const CxRect* d = n->GetDataPtr();
            if (d->left <= c.right && c.left <= d->right && d->top <= c.bottom && c.top <= d->bottom) {
                c.Union(&c, d);
                m_cDirtyList.Remove(n);
                merged = TRUE;
                break;
            }
        }
    }
    m_cDirtyList.AddToTail(c);
    return ERR_NONE;
}

ERROR_CODE CxDisplayObject::UpdateScreen()
{
    ZYL_ASSERT(m_pRoot != nullptr);
    if (m_cDirtyList.IsEmpty() || !m_pScreenSurface)
        return ERR_NONE;
    // The walk runs over a list of its own, and the dirty list is emptied before it. An error
    // reported while drawing shows a modal box whose frames invalidate and update the scene
    // again: they must find the dirty list free, never free the nodes this walk stands on.
    // What they leave in it is drawn by the next update.
    CxLinkedList<CxRect> walk(m_cDirtyList);
    ClearDirtyList();
    if (m_pRoot) {
        CxRect rootRect;
        m_pRoot->GetRect(rootRect);
        for (CxListNode<CxRect>* n = walk.GetHead(); n; n = n->GetNext()) {
            CxRect clip;
            if (clip.Intersect(&rootRect, n->GetDataPtr()))
                m_pRoot->Draw(m_pScreenSurface, &clip);
        }
    }
    return ERR_NONE;
}

void CxDisplayObject::ClearDirtyList() { m_cDirtyList.RemoveAll(); }

CxLinkedList<CxRect>& CxDisplayObject::GetDirtyList() { return m_cDirtyList; }
