#pragma once

namespace editor {

// The numeric command ids of the program's menus, accelerators, quick-add
// bars and posted messages, named after what they do.
enum class Command : int {
    // Main frame.
    NewBook = 57600,
    OpenBook = 57601,
    CloseBook = 57602,
    Replace = 57641,
    Undo = 57643,
    Redo = 57644,
    About = 57664,
    Exit = 57665,
    Login = 32807,
    Logout = 32808,
    Register = 32810,
    Submit = 32815,
    BookCover = 32819,
    BookDetails = 32866,
    Statistics = 32869,
    CheckUpgrade = 32870,
    TogglePreview = 32873,
    AccountInfo = 32876,
    MyBooks = 32877,
    Instructions = 32880,
    Find = 32903,
    ContactService = 32908,
    MyMessages = 32911,
    SelfReview = 32915,
    AlignCenter = 32918,
    AlignLeft = 32919,
    TextIndent = 32924,
    NoTextIndent = 32925,
    ContinueWriting = 32938, // Ctrl+Enter
    MessagesPolled = 32954,
    ExportTreePicture = 32959,
    NewAnnouncement = 32962,
    ApplySigning = 32964,
    Outline = 32967,
    Nothing = 32969,

    // Story editor: context menu and quick-add bar.
    AddBranch1 = 32790,
    AddBranch2 = 32791,
    AddBranch3 = 32792,
    AddBranch4 = 32793,
    AddText = 32796,
    AddChapterEnd = 32798,
    AddBranchEnd = 32799,
    EditNode = 32800,
    DeleteNode = 32801,
    AddJump = 32804,
    AddStoryWait = 32971,
    ModifyContent = 32974,
};

} // namespace editor
