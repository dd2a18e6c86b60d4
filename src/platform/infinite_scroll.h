#pragma once
// A long list in a scroll view with a fixed handful of row objects: copies of one row template
// are laid out along the scroll axis, and as the list scrolls the copy that leaves one end moves to
// the other end and is refilled for its new position. What a row shows is decided by the item
// controllers on the same object (IInfiniteScrollSetup); row numbers may be negative or beyond
// the data while the view is dragged past its ends, and controllers hide such rows.
//
// The object carrying it is the scroll view's content; row n sits at (0, -n * itemScale) for a
// vertical list and (n * itemScale, 0) for a horizontal one.
#include <functional>
#include <list>
#include <vector>

#include "platform/engine.h"
#include "platform/object.h"

namespace platform {

/// An item controller of a recycling list.
class IInfiniteScrollSetup {
  public:
    virtual ~IInfiniteScrollSetup() = default;
    /// The copies exist (after every build).
    virtual void OnPostSetupItems() = 0;
    /// Fill `obj` with row `itemCount`, or hide it when there is no such row.
    virtual void OnUpdateItem(int itemCount, GameObject* obj) = 0;
};

class InfiniteScroll : public Component {
  public:
    enum class Direction { Vertical = 0, Horizontal = 1 };

    /// The row template (its root's size along the axis is the row size).
    Template itemPrototype;
    /// A row object shown in the layout as a preview of the template, hidden once the list is built.
    Ref<GameObject> itemPrototypeObject;
    int instantateItemCount = 9;
    Direction direction = Direction::Vertical;
    /// Raised when a recycled copy gets a new row number.
    std::vector<std::function<void(int, GameObject*)>> onUpdateItem;
    /// The copies, in order along the axis.
    std::list<Ref<GameObject>> itemList;
    float diffPreFramePosition = 0;
    int currentItemNo = 0;

    /// The scroll offset along the axis (scrolling forward makes it smaller).
    float anchoredPosition() const;
    /// The row size along the axis, taken from the first copy once it exists (-1 before).
    float itemScale();

    /// Builds the copies anew (the owner calls it whenever the list's data changes).
    void CreateScrollItem();
    /// The recycling step.
    void Update() override;

  private:
    void Place(GameObject* item, int n);
    void Raise(int n, GameObject* item);
    std::vector<Ref<Component>> controllers_;  // the item controllers, in component order
    float _itemScale = -1;
};

}  // namespace platform
