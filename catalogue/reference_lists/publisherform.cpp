/*
 * Form_Publisher starts null; the constructor gives ReferenceListForm the Publisher table, its
 * captions, its row icon and the Publisher book field.
 */
#include "reference_lists/publisherform.h"

TForm_Publisher* Form_Publisher = nullptr;

TForm_Publisher::TForm_Publisher(QWidget* parent)
    : ReferenceListForm({"Publisher", "Form_Publisher", QStringLiteral("Publisher :"),
                         QStringLiteral("Publisher Details"), QStringLiteral("Add a New Publisher"), "publisher",
                         BookNameField::Publisher},
                        parent)
{
}
