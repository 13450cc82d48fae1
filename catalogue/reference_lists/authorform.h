#pragma once

#include "reference_lists/reference_list_form.h"

// The author list.
class TForm_Author : public ReferenceListForm {
    Q_OBJECT
public:
    explicit TForm_Author(QWidget* parent = nullptr);

    // The controls under their own names.
    ReferenceListView*& ListView_Author = List;
    Dataset& ADO_Author = ADO_List;
    const QIcon& ImageList_Author = ImageList;

    void ListView_AuthorClick() { ListClick(); }
};

extern TForm_Author* Form_Author;
