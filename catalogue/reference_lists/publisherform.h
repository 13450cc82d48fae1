#pragma once

#include "reference_lists/reference_list_form.h"

// The publisher list.
class TForm_Publisher : public ReferenceListForm {
    Q_OBJECT
public:
    explicit TForm_Publisher(QWidget* parent = nullptr);

    // The controls under their own names.
    ReferenceListView*& ListView_Publisher = List;
    Dataset& ADO_Publisher = ADO_List;
    const QIcon& ImageList_Publisher = ImageList;

    void ListView_PublisherClick() { ListClick(); }
};

extern TForm_Publisher* Form_Publisher;
