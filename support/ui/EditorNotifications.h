#pragma once

namespace ui {

// What the editor engine tells the windows around it: the view that draws the
// tree, the main frame, the phone preview and the chapter list. Every call is
// made on the user-interface thread and returns at once.
class EditorNotifications {
public:
    virtual ~EditorNotifications() = default;

    // The main frame forwards this node key (-1: none) to the preview, which
    // shows it, and repaints.
    virtual void ShowNode(int key) = 0;
    // The chapter list should select this chapter.
    virtual void SelectChapter(int chapter) = 0;
    // Chapters were renumbered or added: the chapter list refreshes itself.
    virtual void ChapterListChanged() = 0;
    // A local save succeeded: status texts (name with "*" while modified,
    // "长篇"/"单篇", review state, chapter counts), toolbar and signing state.
    virtual void SaveStateChanged() = 0;
    // The undo command becomes enabled or disabled.
    virtual void UndoEnabled(bool enabled) = 0;
    // The layout or the open ends changed: scroll bars, quick-add bars and a
    // repaint follow.
    virtual void LayoutChanged() = 0;
    // Only the drawing changed (selection, highlight).
    virtual void Repaint() = 0;
    // Animated scrolls of the view.
    virtual void RevealNode(int index) = 0;
    virtual void ScrollToNode(int index) = 0;
    virtual void ScrollToEnd() = 0;
    // "align_center" or "text_indent" changed: the check marks of the four
    // text commands follow.
    virtual void TextSettingsChanged() {}
};

} // namespace ui
