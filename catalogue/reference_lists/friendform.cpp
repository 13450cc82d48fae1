/*
 * Form_Friend starts null; the Friend book field is what makes the shared form add the Lent and
 * Borrowed columns.
 */
#include "reference_lists/friendform.h"

TForm_Friend* Form_Friend = nullptr;

TForm_Friend::TForm_Friend(QWidget* parent)
    : ReferenceListForm({"Friend", "Form_Friend", QStringLiteral("Friend :"), QStringLiteral("Friend Details"),
                         QStringLiteral("Add a New Friend"), "friend", BookNameField::Friend},
                        parent)
{
}
