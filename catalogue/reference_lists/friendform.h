#pragma once

#include "reference_lists/reference_list_form.h"

// The friend list.
class TForm_Friend : public ReferenceListForm {
    Q_OBJECT
public:
    explicit TForm_Friend(QWidget* parent = nullptr);

    // The controls under their own names.
    ReferenceListView*& ListView_Friend = List;
    Dataset& ADO_Friend = ADO_List;
    const QIcon& ImageList_Friend = ImageList;

    void ListView_FriendClick() { ListClick(); }
};

extern TForm_Friend* Form_Friend;
