#pragma once
// "DialogGallery": a development scene (`game --scene DialogGallery`) that shows one page at a time:
// each dialog mode, two dialogs stacked, the waiting overlay, and the heroine figures. The page
// moves on by itself every `pageSeconds` of real time (page p is fully shown from frame
// 120 p + 20 at the default 2 s) or with the "次へ" button.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"

class DialogGallery : public platform::Component {
  public:
    platform::Ref<platform::GameObject> stage;  // where a page puts its figures
    platform::Ref<platform::Text> pageLabel;
    float pageSeconds = 2;
    bool autoAdvance = true;

    int page() const { return page_; }
    int pageCount() const;
    /// Clears the current page and shows page `p` (wrapping around).
    void ShowPage(int p);
    void NextPage() { ShowPage(page_ + 1); }

    void Start() override;
    void Update() override;

    /// What a page does: opens its dialogs and figures, keeping each object it makes in `shown`.
    using PageAction = std::function<void(DialogGallery&, std::vector<platform::Ref<platform::GameObject>>&)>;
    /// Adds a page after the shell's own (the folders above the shell show their dialogs here).
    static void AddPage(const std::string& label, PageAction show);

  private:
    void Clear();
    std::vector<platform::Ref<platform::GameObject>> shown_;
    int page_ = -1;
    float elapsed_ = 0;
};

void RegisterDialogGalleryScene(platform::Engine& engine);
