/*
 * Form_Author starts null; the constructor gives ReferenceListForm the Author table, its captions,
 * its row icon and its book field.
 */
#include "reference_lists/authorform.h"

TForm_Author* Form_Author = nullptr;

TForm_Author::TForm_Author(QWidget* parent)
    : ReferenceListForm({"Author", "Form_Author", QStringLiteral("Author :"), QStringLiteral("Author Details"),
                         QStringLiteral("Add a New Author"), "author", BookNameField::Author},
                        parent)
{
}
