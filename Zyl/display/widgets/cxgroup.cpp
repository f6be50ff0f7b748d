// Radio groups of latching buttons.
#include "cxgroup.h"

#include "cxbutton.h"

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

void CxGroup::OnNotify(long type, CxDisplayObject* sender, long code, long param)
{
    ZYL_VALIDATE_VOID();
    if (type == ZYL_NOTIFY_BUTTON && code == ZYL_BUTTON_PRESSED) {
        CxDisplayObject* child = GetFirstChild();
        while (child) {
            // The next one first: a handler reached by the release may reorder the children.
            CxDisplayObject* next = child->GetNextSibling();
            CxButton* button = AsLatchingButton(child);
            if (button && child != sender)
                button->SetState(ZYL_BUTTON_NORMAL);
            child = next;
        }
    }
    CxWindow::OnNotify(type, sender, code, param);
}

void CxGroup::Enable()
{
    ZYL_VALIDATE_VOID();
    for (CxDisplayObject* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        CxButton* button = AsLatchingButton(child);
        if (button && !button->IsEnabled())
            button->Enable();
    }
    CxWindow::Enable();
}

void CxGroup::Disable()
{
    ZYL_VALIDATE_VOID();
    for (CxDisplayObject* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        CxButton* button = AsLatchingButton(child);
        if (button && button->IsEnabled())
            button->Disable();
    }
    CxWindow::Disable();
}
