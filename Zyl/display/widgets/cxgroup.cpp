// Radio groups of latching buttons.
#include "cxgroup.h"

#include "cxbutton.h"
#include "cxlifewatch.h"

CxGroup::CxGroup() {}

CxGroup::~CxGroup()
{
    ZYL_VALIDATE();
}

CxButton* CxGroup::AsLatchingButton(CxDisplayObject* child)
{
    if (!child || (child->GetType() & ZYL_TYPE_HOTBUTTON) != ZYL_TYPE_HOTBUTTON)
        return nullptr;
    return static_cast<CxButton*>(child);
}

BOOL CxGroup::ForEachLatching(CxDisplayObject* skip, void (*act)(CxButton*))
{
    CxLifeWatch self(this);
    CxDisplayObject* child = GetFirstChild();
    while (child) {
        CxDisplayObject* next = child->GetNextSibling();
        CxLifeWatch nextAlive(next);
        CxButton* button = AsLatchingButton(child);
        if (button && child != skip)
            act(button);
        if (!self.IsAlive())
            return FALSE;
        // The call reached the parent, which may have deleted children or given them to
        // another parent: when the next one is no longer here the walk starts again from the
        // first child (an act done twice on a button changes nothing the second time).
        if (next && (!nextAlive.IsAlive() || next->GetParent() != this))
            next = GetFirstChild();
        child = next;
    }
    return TRUE;
}

void CxGroup::OnNotify(long type, CxDisplayObject* sender, long code, long param)
{
    ZYL_VALIDATE_VOID();
    if (type == ZYL_NOTIFY_BUTTON && code == ZYL_BUTTON_PRESSED) {
        // Each release is told to the group's parent, which may delete the group, the
        // pressed button or any other one.
        if (!ForEachLatching(sender, [](CxButton* b) { b->SetState(ZYL_BUTTON_NORMAL); }))
            return;
    }
    CxWindow::OnNotify(type, sender, code, param);
}

void CxGroup::Enable()
{
    ZYL_VALIDATE_VOID();
    if (!ForEachLatching(nullptr, [](CxButton* b) {
            if (!b->IsEnabled())
                b->Enable();
        }))
        return;
    CxWindow::Enable();
}

void CxGroup::Disable()
{
    ZYL_VALIDATE_VOID();
    if (!ForEachLatching(nullptr, [](CxButton* b) {
            if (b->IsEnabled())
                b->Disable();
        }))
        return;
    CxWindow::Disable();
}
