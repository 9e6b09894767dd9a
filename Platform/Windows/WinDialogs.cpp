/*
 * Runs Windows dialogs from registered templates: it creates the windows, keeps the state of their
 * controls, and paints and clicks them on an X11 display. A template id leads to a DialogResource,
 * from which the dialog window and its controls are built before WM_INITDIALOG is sent; after
 * that, window messages reach the dialog procedure through DialogWindowProc. Control state sits in
 * one map under a shared lock, which control messages, painting and the simulated user actions all
 * use. User actions change that state first and then tell the parent, with the lock released,
 * because the parent's handler may call back in or open another dialog. Templates must be
 * registered before a dialog that uses them is created.
 */
#include "Platform/Windows/WinDialogs.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
typedef std::u16string DialogString;

// A buffer of one unit per byte plus the terminator is enough, as UTF-8 never needs fewer bytes
// than UTF-16 needs units: "é" is two bytes and one unit. Null gives an empty string.
DialogString Widen(const char* text)
{
    if (text == nullptr)
        return DialogString();
    std::vector<WCHAR> buffer(std::strlen(text) + 1);
    size_t n = PlatformUtf8ToUtf16(text, buffer.data(), buffer.size());
    return DialogString(buffer.data(), n);
}

// One UTF-16 unit takes at most three UTF-8 bytes (a surrogate pair takes four for its two units),
// so three per unit plus the terminator is enough. The result is then cut to the length really
// written, and text after an embedded zero is dropped.
std::string Narrow(const DialogString& text)
{
    std::string out(text.size() * 3 + 1, '\0');
    PlatformUtf16ToUtf8(text.c_str(), out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}

// State of one dialog, held by shared pointer: WM_NCDESTROY drops the map's reference, yet
// DialogBoxParamA still reads ended and result after the window is gone.
struct DialogRecord
{
    DLGPROC proc = nullptr;
    int templateId = 0;
    bool ended = false;
    INT_PTR result = 0;
};

enum ControlKind
{
    kButton,
    kStatic,
    kCombo,
    kListView,
    kTab,
    kEdit,
};

// State of one control window of whatever kind; kind decides which of the fields mean something.
struct Control
{
    ControlKind kind = kStatic;
    int check = 0;
    std::vector<DialogString> items;  // combo entries, tab titles
    // Index of the chosen combo entry or tab, -1 for none.
    int selection = -1;
    std::vector<DialogString> columns;
    std::vector<int> columnWidths;
    // A row holds just the cells set so far and may be shorter than the column list, so readers
    // check the cell index and take a missing cell as empty.
    std::vector<std::vector<DialogString>> rows;
    LPARAM extendedStyle = 0;
    HANDLE image = nullptr;
    // Backs the pointer that PlatformGetListViewText returns.
    std::string scratch;
};

struct ClassName
{
    const char16_t* name;
    ControlKind kind;
};
// Used twice: RegisterClasses registers each name, and ControlProc looks the name up at creation
// to find the kind. A new control class needs its entry here and its own cases in ControlProc and
// PaintControl.
const ClassName kControlClasses[] = {
    {u"Button", kButton}, {u"Static", kStatic}, {u"ComboBox", kCombo},
    {u"SysListView32", kListView}, {u"SysTabControl32", kTab}, {u"Edit", kEdit},
};
// The class name Windows itself gives to dialog windows.
const char16_t kDialogClass[] = u"#32770";

// These pixel sizes are shared by painting and by click handling. If one side stopped using them,
// clicks would land on a different tab or row than the one drawn.
constexpr int kTabHeight = 20;
constexpr int kListHeaderHeight = 20;
constexpr int kListRowHeight = 16;

// Guards the maps and the hook below. It is recursive, so code that already holds it can call
// helpers such as RecordOf, which take it again.
std::recursive_mutex gDialogLock;
// The pointers are borrowed, not copied, so a registered resource has to stay valid as long as
// dialogs may be created from it.
std::map<int, const DialogResource*> gResources;
std::map<HWND, std::shared_ptr<DialogRecord>> gDialogs;
// An entry lives from the control's WM_NCCREATE to its WM_NCDESTROY. Being a map, it leaves
// pointers to an entry valid while other controls come and go.
std::map<HWND, Control> gControls;
DialogCreatedHook gHook = nullptr;
// The last click, for telling a double click on the display.
HWND gLastClickControl = nullptr;
DWORD gLastClickTime = 0;

// Hands out a shared reference, so the record outlives the lock and even the dialog while the
// caller uses it.
std::shared_ptr<DialogRecord> RecordOf(HWND dialog)
{
    std::lock_guard<std::recursive_mutex> guard(gDialogLock);
    auto it = gDialogs.find(dialog);
    return it != gDialogs.end() ? it->second : nullptr;
}

// The caller must hold gDialogLock, and may use the pointer only until it releases the lock, since
// the control can be destroyed after that. Null means the window is not one of the control classes
// here.
Control* ControlOf(HWND window)
{
    auto it = gControls.find(window);
    return it != gControls.end() ? &it->second : nullptr;
}

// Sends WM_COMMAND with the control id in the low word and the code in the high word: id 1001 with
// CBN_SELCHANGE (1) gives 0x000103E9. Call it without the lock, as the parent's handler runs
// before it returns.
void Notify(HWND control, UINT code)
{
    HWND parent = GetParent(control);
    if (parent != nullptr)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), static_cast<WORD>(code)),
                     reinterpret_cast<LPARAM>(control));
}

// The message is sent, not posted, so the header may live on the caller's stack. Without a parent
// the answer is 0, which for TCN_SELCHANGING means the change is allowed.
LRESULT NotifyHeader(HWND control, NMHDR* header)
{
    HWND parent = GetParent(control);
    return parent != nullptr ? SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(header->idFrom), reinterpret_cast<LPARAM>(header)) : 0;
}

// Rectangle of one tab relative to the control, with widths estimated at 16 pixels plus 6 per
// character. With titles "General" and "Sound", the first spans 2 to 60 (16 + 42 wide) and the
// second 60 to 106. With TCS_BOTTOM and a height of 200, the row lies from 178 to 198. The index
// must be a valid one. Painting, clicking and TCM_GETITEMRECT all rely on it.
RECT TabItemRect(const Control& c, int index, int controlHeight, DWORD style)
{
    int x = 2;
    for (int i = 0; i < index; ++i)
        x += 16 + 6 * static_cast<int>(c.items[static_cast<size_t>(i)].size());
    int width = 16 + 6 * static_cast<int>(c.items[static_cast<size_t>(index)].size());
    int top = (style & TCS_BOTTOM) != 0 ? controlHeight - kTabHeight - 2 : 2;
    return RECT{x, top, x + width, top + kTabHeight};
}

// Window procedure of all the control classes. Messages that change or read state are answered
// under the lock; those that no case handles leave the switch and go to DefWindowProcW once the
// lock is released.
LRESULT ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::unique_lock<std::recursive_mutex> guard(gDialogLock);
    // The entry is made here because WM_NCCREATE comes before the messages that use it. A class
    // name missing from the table leaves the kind at kStatic.
    if (message == WM_NCCREATE)
    {
        const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        DialogString className = cs->lpszClass != nullptr ? DialogString(cs->lpszClass) : DialogString();
        Control c;
        c.kind = kStatic;
        for (const ClassName& entry : kControlClasses)
            if (className == entry.name)
                c.kind = entry.kind;
        gControls[window] = c;
        return TRUE;
    }
    if (message == WM_NCDESTROY)
    {
        gControls.erase(window);
        return 0;
    }
    Control* c = ControlOf(window);
    if (c == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (c->kind)
    {
    case kButton:
        if (message == BM_GETCHECK)
            return c->check;
        if (message == BM_SETCHECK)
        {
            c->check = static_cast<int>(wParam);
            return 0;
        }
        if (message == BM_CLICK)
        {
            // The click sends WM_COMMAND to the parent, whose handler can run for a long time, for
            // example in a modal dialog, and would block other threads if the lock were still
            // held. The entry may be gone afterwards, so c is not touched again.
            guard.unlock();
            PlatformUserClickButton(window);
            return 0;
        }
        break;
    case kStatic:
        // Both messages answer the handle held before the call; just STM_SETICON replaces it. The
        // control stores the handle and does not free it, so it stays the sender's to release.
        if (message == STM_SETICON || message == STM_GETICON)
        {
            HANDLE old = c->image;
            if (message == STM_SETICON)
                c->image = reinterpret_cast<HANDLE>(wParam);
            return reinterpret_cast<LRESULT>(old);
        }
        // Here the new handle comes in lParam, whereas STM_SETICON has it in wParam.
        if (message == STM_SETIMAGE)
        {
            HANDLE old = c->image;
            c->image = reinterpret_cast<HANDLE>(lParam);
            return reinterpret_cast<LRESULT>(old);
        }
        if (message == STM_GETIMAGE)
            return reinterpret_cast<LRESULT>(c->image);
        break;
    case kCombo:
        switch (message)
        {
        case CB_ADDSTRING:
            c->items.push_back(lParam != 0 ? DialogString(reinterpret_cast<LPCWSTR>(lParam)) : DialogString());
            return static_cast<LRESULT>(c->items.size() - 1);
        case CB_RESETCONTENT:
            c->items.clear();
            c->selection = -1;
            return 0;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(c->items.size());
        case CB_GETCURSEL:
            return c->selection;
        case CB_SETCURSEL:
        {
            // The cast through intptr_t turns a wParam of -1 back into a negative index. Such an
            // index, or one past the end, clears the selection and answers CB_ERR. The parent is
            // not notified; that happens for user selections only, in PlatformUserSelectComboItem.
            int index = static_cast<int>(static_cast<intptr_t>(wParam));
            if (index < 0 || index >= static_cast<int>(c->items.size()))
            {
                c->selection = -1;
                return CB_ERR;
            }
            c->selection = index;
            return index;
        }
        case CB_GETLBTEXTLEN:
        case CB_GETLBTEXT:
        {
            // An index of -1 becomes a huge unsigned value and fails the range check. For
            // CB_GETLBTEXT the text is copied whole with its terminator, so the buffer needs the
            // length from CB_GETLBTEXTLEN plus one.
            size_t index = static_cast<size_t>(wParam);
            if (index >= c->items.size())
                return CB_ERR;
            const DialogString& text = c->items[index];
            if (message == CB_GETLBTEXT && lParam != 0)
                std::copy(text.c_str(), text.c_str() + text.size() + 1, reinterpret_cast<LPWSTR>(lParam));
            return static_cast<LRESULT>(text.size());
        }
        default:
            break;
        }
        break;
    case kListView:
        switch (message)
        {
        case LVM_SETEXTENDEDLISTVIEWSTYLE:
        {
            LPARAM old = c->extendedStyle;
            // The mask names the bits to change, and 0 means all of them. With old style 0x21,
            // mask 0x20 and new value 0, the result is 0x01.
            LPARAM mask = wParam != 0 ? static_cast<LPARAM>(wParam) : ~LPARAM(0);
            c->extendedStyle = (old & ~mask) | (lParam & mask);
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return c->extendedStyle;
        case LVM_INSERTCOLUMNW:
        {
            const LVCOLUMNW* column = reinterpret_cast<const LVCOLUMNW*>(lParam);
            if (column == nullptr)
                return -1;
            // An index beyond the end appends. Name and width must go in at the same position,
            // because painting reads columnWidths with an index checked against columns alone.
            size_t index = std::min(static_cast<size_t>(wParam), c->columns.size());
            c->columns.insert(c->columns.begin() + static_cast<long>(index),
                              (column->mask & LVCF_TEXT) && column->pszText ? DialogString(column->pszText) : DialogString());
            c->columnWidths.insert(c->columnWidths.begin() + static_cast<long>(index), (column->mask & LVCF_WIDTH) ? column->cx : 50);
            return static_cast<LRESULT>(index);
        }
        case LVM_GETCOLUMNWIDTH:
            return wParam < c->columnWidths.size() ? c->columnWidths[wParam] : 0;
        case LVM_SETITEMCOUNT:
            // This merely reserves memory: LVM_GETITEMCOUNT still counts the rows inserted. The
            // cap keeps an exaggerated count from claiming a huge block at once.
            c->rows.reserve(std::min<size_t>(static_cast<size_t>(wParam), 100000));
            return TRUE;
        case LVM_SETUNICODEFORMAT:
            return 0;
        case LVM_GETITEMCOUNT:
            return static_cast<LRESULT>(c->rows.size());
        case LVM_INSERTITEMW:
        {
            const LVITEMW* item = reinterpret_cast<const LVITEMW*>(lParam);
            if (item == nullptr || item->iItem < 0)
                return -1;
            // A position past the end appends, so inserting at 99 into a list of 3 rows gives row
            // 3. Callers should set further cells with the index returned, not the one they asked
            // for.
            size_t index = std::min(static_cast<size_t>(item->iItem), c->rows.size());
            std::vector<DialogString> row(1);
            if ((item->mask & LVIF_TEXT) && item->pszText != nullptr)
                row[0] = item->pszText;
            c->rows.insert(c->rows.begin() + static_cast<long>(index), row);
            return static_cast<LRESULT>(index);
        }
        case LVM_SETITEMTEXTW:
        case LVM_GETITEMTEXTW:
        {
            LVITEMW* item = reinterpret_cast<LVITEMW*>(lParam);
            size_t row = static_cast<size_t>(wParam);
            // The limit of 255 bounds how far one message can stretch a row in the resize below.
            if (item == nullptr || row >= c->rows.size() || item->iSubItem < 0 || item->iSubItem > 255)
                return message == LVM_SETITEMTEXTW ? FALSE : 0;
            std::vector<DialogString>& cells = c->rows[row];
            size_t sub = static_cast<size_t>(item->iSubItem);
            if (message == LVM_SETITEMTEXTW)
            {
                // Setting cell 3 of a row with one cell makes it four cells long, with cells 1 and
                // 2 empty.
                if (cells.size() <= sub)
                    cells.resize(sub + 1);
                cells[sub] = item->pszText != nullptr ? DialogString(item->pszText) : DialogString();
                return TRUE;
            }
            DialogString text = sub < cells.size() ? cells[sub] : DialogString();
            if (item->pszText == nullptr || item->cchTextMax <= 0)
                return 0;
            // cchTextMax counts the terminator: ten characters read into a buffer of 5 give four
            // characters, a zero and the answer 4.
            size_t n = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
            std::copy(text.begin(), text.begin() + static_cast<long>(n), item->pszText);
            item->pszText[n] = 0;
            return static_cast<LRESULT>(n);
        }
        default:
            break;
        }
        break;
    case kEdit:
        break;  // its text is the window text
    case kTab:
        switch (message)
        {
        case TCM_INSERTITEMA:
        case TCM_INSERTITEMW:
        {
            // TCITEMA and TCITEMW have the same layout and differ only in the character type of
            // pszText, so one cast serves both messages and the message decides how the title is
            // read.
            const TCITEMA* item = reinterpret_cast<const TCITEMA*>(lParam);
            if (item == nullptr)
                return -1;
            DialogString title;
            if ((item->mask & TCIF_TEXT) && item->pszText != nullptr)
                title = message == TCM_INSERTITEMA ? Widen(item->pszText) : DialogString(reinterpret_cast<LPCWSTR>(item->pszText));
            size_t index = std::min(static_cast<size_t>(wParam), c->items.size());
            c->items.insert(c->items.begin() + static_cast<long>(index), title);
            // The first tab inserted becomes the selected one, without a notification to the
            // parent.
            if (c->selection < 0)
                c->selection = 0;
            return static_cast<LRESULT>(index);
        }
        case TCM_GETITEMCOUNT:
            return static_cast<LRESULT>(c->items.size());
        case TCM_GETCURSEL:
            return c->selection;
        case TCM_SETCURSEL:
        {
            // Answers the previous index. Unlike the combo, an index out of range leaves the
            // selection as it was. Neither TCN_SELCHANGING nor TCN_SELCHANGE is sent for a change
            // made by message.
            int old = c->selection;
            int index = static_cast<int>(static_cast<intptr_t>(wParam));
            if (index < 0 || index >= static_cast<int>(c->items.size()))
                return -1;
            c->selection = index;
            return old;
        }
        case TCM_GETITEMRECT:
        {
            RECT* rect = reinterpret_cast<RECT*>(lParam);
            if (rect == nullptr || wParam >= c->items.size())
                return FALSE;
            RECT client{};
            GetClientRect(window, &client);
            *rect = TabItemRect(*c, static_cast<int>(wParam), client.bottom, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)));
            return TRUE;
        }
        default:
            break;
        }
        break;
    }
    guard.unlock();
    return DefWindowProcW(window, message, wParam, lParam);
}

void PaintDialog(HWND dialog);

// Window procedure of all dialogs. The dialog procedure sees each message first, called without
// the lock, and the local record reference keeps its state alive even if it destroys the window.
// Messages sent while CreateWindowExW is still running find no record yet and get the default
// handling.
LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<DialogRecord> record = RecordOf(window);
    INT_PTR answer = record != nullptr && record->proc != nullptr ? record->proc(window, message, wParam, lParam) : FALSE;
    // The record leaves the map after the dialog procedure has seen this message, so until then
    // the procedure can still call EndDialog or ask for the template id.
    if (message == WM_NCDESTROY)
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        gDialogs.erase(window);
        return 0;
    }
    // A dialog procedure answers whether it handled the message; the message's own result is 0
    // (Windows takes it from DWLP_MSGRESULT, which no procedure here sets), except for WM_INITDIALOG.
    if (message == WM_INITDIALOG)
        return answer;
    if (answer != FALSE)
        return 0;
    switch (message)
    {
    // Closing is turned into a Cancel command; the window stays until the dialog procedure acts on
    // it.
    case WM_CLOSE:
        SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_PAINT:
        PaintDialog(window);
        // Without this the window would stay marked as needing paint and WM_PAINT would keep
        // coming.
        ValidateRect(window, nullptr);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // The coordinates are signed 16-bit values, so 0xFFFF must become -1 and not 65535. Double
        // clicks are recognised in PlatformUserClickDialog from the time between clicks, hence the
        // false.
        PlatformUserClickDialog(window, static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))),
                                static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam))), false, message == WM_RBUTTONDOWN);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Registers the classes once per process, however many dialogs or threads ask; it must run before
// the first dialog window is created.
void RegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DialogWindowProc;
        wc.lpszClassName = kDialogClass;
        RegisterClassExW(&wc);
        for (const ClassName& entry : kControlClasses)
        {
            wc.lpfnWndProc = ControlProc;
            wc.lpszClassName = entry.name;
            RegisterClassExW(&wc);
        }
    });
}

// A template name must be an integer id carried in the pointer, 1 to 0xFFFF. Null and pointers to
// real strings are refused without being read.
const DialogResource* FindResource(const char* templateName)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(templateName);
    if (value == 0 || value >= 0x10000)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(gDialogLock);
    auto it = gResources.find(static_cast<int>(value));
    return it != gResources.end() ? it->second : nullptr;
}

// Builds the dialog in an order its procedure relies on: window, record, controls, then
// WM_INITDIALOG, when all controls exist. It returns null when the template is unknown, a window
// cannot be created or the dialog is destroyed during WM_INITDIALOG. In the last cases the record
// may be set already, so callers test the returned window and not the record.
HWND CreateDialogFromResource(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param,
                              std::shared_ptr<DialogRecord>& record)
{
    const DialogResource* resource = FindResource(templateName);
    if (resource == nullptr)
    {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    RegisterClasses();
    RECT size{0, 0, resource->cx, resource->cy};
    MapDialogRect(nullptr, &size);
    // WS_VISIBLE is held back so the half-built dialog does not show; the callers show it once
    // WM_INITDIALOG has run.
    HWND dialog = CreateWindowExW(resource->exStyle, kDialogClass, Widen(resource->caption).c_str(),
                                  resource->style & ~static_cast<DWORD>(WS_VISIBLE), 0, 0, size.right, size.bottom,
                                  owner, nullptr, instance, nullptr);
    if (dialog == nullptr)
        return nullptr;
    record = std::make_shared<DialogRecord>();
    record->proc = proc;
    record->templateId = resource->id;
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        // From here on messages reach the dialog procedure, including those sent while the
        // controls are being created.
        gDialogs[dialog] = record;
    }
    HWND first = nullptr;
    for (int i = 0; i < resource->itemCount; ++i)
    {
        const DialogItemResource& item = resource->items[i];
        // Edges are converted, not sizes, so that neighbours still touch after rounding. A control
        // at x 5 with width 5 runs from 7 to 15 pixels, and one starting at 10 begins exactly at
        // 15.
        RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(nullptr, &r);
        // For a child window the menu argument carries the control id, which GetDlgItem and
        // GetDlgCtrlID use later.
        HWND control = CreateWindowExW(0, Widen(item.className).c_str(), Widen(item.text).c_str(), item.style | WS_CHILD,
                                       r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
        if (control == nullptr)
        {
            DestroyWindow(dialog);
            return nullptr;
        }
        if (first == nullptr)
            first = control;
    }
    SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The procedure may have destroyed the dialog while handling WM_INITDIALOG.
    return IsWindow(dialog) ? dialog : nullptr;
}

// Copies the hook under the lock and calls it outside, so the hook can drive the dialog through
// the PlatformUser functions without keeping other threads waiting.
void RunHook(HWND dialog, int templateId)
{
    DialogCreatedHook hook;
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        hook = gHook;
    }
    if (hook != nullptr)
        hook(dialog, templateId);
}

// --- drawing on the display -------------------------------------------------------------------------

struct PaintContext
{
    HWND dialog;
    unsigned long xwindow;
    POINT origin;
};

// Child positions come in screen coordinates, and subtracting the dialog's client origin gives
// drawing positions: a control at 130,240 in a dialog whose client area starts at 100,200 is drawn
// at 30,40.
RECT RectInDialog(HWND window, const PaintContext& p)
{
    RECT r{};
    GetWindowRect(window, &r);
    return RECT{r.left - p.origin.x, r.top - p.origin.y, r.right - p.origin.x, r.bottom - p.origin.y};
}

// Paints one control; EnumChildWindows calls it for each descendant of the dialog. It answers TRUE
// even for windows it skips, since FALSE would end the enumeration and leave the remaining
// controls unpainted.
BOOL PaintControl(HWND window, LPARAM param)
{
    const PaintContext& p = *reinterpret_cast<const PaintContext*>(param);
    if (!IsWindowVisible(window))
        return TRUE;
    Control control;
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        Control* c = ControlOf(window);
        if (c == nullptr)
            return TRUE;  // a page: its controls are painted on their own
        // A copy, so that the window calls and the drawing below run without the lock.
        control = *c;
    }
    RECT r = RectInDialog(window, p);
    int width = r.right - r.left, height = r.bottom - r.top;
    WCHAR title[256];
    GetWindowTextW(window, title, 256);
    std::string text = Narrow(title);
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    unsigned ink = IsWindowEnabled(window) ? 0x000000 : 0x909090;
    const unsigned long w = p.xwindow;
    switch (control.kind)
    {
    case kButton:
        if ((style & 0xF) == BS_GROUPBOX)
            X11DrawRect(w, r.left, r.top + 6, width, height - 6, 0xA0A0A0);
        else if ((style & 0xF) == BS_AUTOCHECKBOX)
        {
            X11FillRect(w, r.left, r.top + 1, 12, 12, 0xFFFFFF);
            X11DrawRect(w, r.left, r.top + 1, 12, 12, 0x404040);
            if (control.check == BST_CHECKED)
                X11FillRect(w, r.left + 3, r.top + 4, 6, 6, 0x202020);
            X11DrawText(w, r.left + 16, r.top + 11, text.c_str(), ink);
        }
        else
        {
            X11FillRect(w, r.left, r.top, width, height, 0xE1E1E1);
            X11DrawRect(w, r.left, r.top, width, height, (style & 0xF) == BS_DEFPUSHBUTTON ? 0x0078D7 : 0xADADAD);
            // Centres the label at an estimated 6 pixels per byte: "OK" on a button 75 wide starts
            // at (75 - 12) / 2 = 31. A label too long for the button starts 2 pixels from its left
            // edge.
            X11DrawText(w, r.left + std::max(2, (width - 6 * static_cast<int>(text.size())) / 2), r.top + height / 2 + 4, text.c_str(), ink);
        }
        break;
    case kStatic:
        if ((style & 0x1F) == SS_BITMAP)
        {
            if (control.image != nullptr)
                X11FillRect(w, r.left, r.top, width, height, 0x3C5A78);
        }
        else if ((style & 0x1F) == SS_ICON)
        {
            // The stock error icon: a red disc with a white cross, as a square here.
            if (control.image != nullptr)
            {
                const int size = std::min(width, height);
                X11FillRect(w, r.left, r.top, size, size, 0xC42B1C);
                X11FillRect(w, r.left + size / 4, r.top + size / 2 - 1, size / 2, 3, 0xFFFFFF);
            }
        }
        else
            X11DrawText(w, r.left, r.top + 11, text.c_str(), ink);
        break;
    case kEdit:
    {
        X11FillRect(w, r.left, r.top, width, height, 0xFFFFFF);
        X11DrawRect(w, r.left, r.top, width, height, 0x7A7A7A);
        int y = r.top + 13;
        size_t start = 0;
        // Splits the text at line feeds and drops a carriage return before them, so "a\r\nb" gives
        // "a" and "b" 13 pixels apart. It stops at the last line or when the next one would fall
        // below the box.
        while (start <= text.size() && y < r.bottom - 2)
        {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            X11DrawText(w, r.left + 3, y, line.c_str(), ink);
            if (end == std::string::npos)
                break;
            start = end + 1;
            y += 13;
        }
        break;
    }
    case kCombo:
    {
        X11FillRect(w, r.left, r.top, width, 20, 0xFFFFFF);
        X11DrawRect(w, r.left, r.top, width, 20, 0x7A7A7A);
        if (control.selection >= 0 && control.selection < static_cast<int>(control.items.size()))
            X11DrawText(w, r.left + 4, r.top + 14, Narrow(control.items[static_cast<size_t>(control.selection)]).c_str(), ink);
        X11DrawText(w, r.left + width - 12, r.top + 14, "v", ink);
        break;
    }
    case kTab:
        X11DrawRect(w, r.left, r.top + kTabHeight + 1, width, height - kTabHeight - 1, 0xA0A0A0);
        for (size_t i = 0; i < control.items.size(); ++i)
        {
            RECT item = TabItemRect(control, static_cast<int>(i), height, style);
            bool selected = static_cast<int>(i) == control.selection;
            X11FillRect(w, r.left + item.left, r.top + item.top, item.right - item.left, item.bottom - item.top, selected ? 0xFFFFFF : 0xE8E8E8);
            X11DrawRect(w, r.left + item.left, r.top + item.top, item.right - item.left, item.bottom - item.top, 0xA0A0A0);
            X11DrawText(w, r.left + item.left + 8, r.top + item.top + 14, Narrow(control.items[i]).c_str(), ink);
        }
        break;
    case kListView:
    {
        X11FillRect(w, r.left, r.top, width, height, 0xFFFFFF);
        X11DrawRect(w, r.left, r.top, width, height, 0x828790);
        int x = r.left + 2;
        for (size_t col = 0; col < control.columns.size(); ++col)
        {
            X11DrawText(w, x + 4, r.top + 14, Narrow(control.columns[col]).c_str(), ink);
            // A baseline: row 0 is written at 32 pixels below the top, inside the band from 20 to
            // 36 that PlatformUserClickDialog maps to row 0. Each further row moves both down by
            // kListRowHeight.
            int y = r.top + kListHeaderHeight + 12;
            for (const std::vector<DialogString>& row : control.rows)
            {
                if (y > r.bottom - 2)
                    break;
                if (col < row.size())
                    X11DrawText(w, x + 4, y, Narrow(row[col]).c_str(), ink);
                y += kListRowHeight;
            }
            x += control.columnWidths[col];
        }
        break;
    }
    }
    return TRUE;
}

// Paints the whole dialog in one go: background, then each control in enumeration order, so later
// ones cover earlier ones. Without an X11 window there is nothing to draw on and it returns at
// once.
void PaintDialog(HWND dialog)
{
    unsigned long xwindow = PlatformGetX11Window(dialog);
    if (xwindow == 0)
        return;
    RECT client{};
    GetClientRect(dialog, &client);
    X11FillRect(xwindow, 0, 0, client.right, client.bottom, 0xF0F0F0);
    PaintContext p{dialog, xwindow, POINT{0, 0}};
    ClientToScreen(dialog, &p.origin);
    EnumChildWindows(dialog, PaintControl, reinterpret_cast<LPARAM>(&p));
    X11Flush();
}

struct HitTest
{
    POINT screen;
    HWND found;
};

// Finds the control under a point, leaving the last match in found. Statics, edits and group boxes
// are passed over, since a group box would otherwise take the clicks meant for the buttons it
// frames. Disabled controls are found too; UsableByUser turns them down later.
BOOL HitTestControl(HWND window, LPARAM param)
{
    HitTest& h = *reinterpret_cast<HitTest*>(param);
    if (!IsWindowVisible(window))
        return TRUE;
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        Control* c = ControlOf(window);
        if (c == nullptr || c->kind == kStatic || c->kind == kEdit ||
            (c->kind == kButton && (GetWindowLongPtrW(window, GWL_STYLE) & 0xF) == BS_GROUPBOX))
            return TRUE;
    }
    RECT r{};
    GetWindowRect(window, &r);
    // The right and bottom edges are excluded, so a point on the border of two touching controls
    // belongs to one of them.
    if (h.screen.x >= r.left && h.screen.x < r.right && h.screen.y >= r.top && h.screen.y < r.bottom)
        h.found = window;  // later windows lie above earlier ones
    return TRUE;
}

// Whether a real user could operate the control now. The root window counts as well:
// DialogBoxParamA disables the owner, so controls behind a modal dialog are refused.
bool UsableByUser(HWND control)
{
    return IsWindow(control) && IsWindowVisible(control) && IsWindowEnabled(control) &&
           IsWindowEnabled(GetAncestor(control, GA_ROOT));
}

// Invalidates the whole root window, because controls are drawn by the dialog's WM_PAINT and not
// by themselves.
void RepaintRoot(HWND control)
{
    InvalidateRect(GetAncestor(control, GA_ROOT), nullptr, FALSE);
}
} // namespace

// Keeps the pointer, not a copy. A second resource with the same id replaces the first for dialogs
// created later; null is ignored.
void RegisterDialogResource(const DialogResource* resource)
{
    if (resource == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(gDialogLock);
    gResources[resource->id] = resource;
}

// Measures the first length characters, or the whole text when length is negative or larger than
// the text. The text must be terminated even when a length is given, as it is copied whole before
// being cut. When X11TextWidth answers a negative width, 6 pixels per character are assumed, so
// "Hello" is 30 wide.
BOOL GetTextExtentPoint32W(HDC, LPCWSTR text, int length, SIZE* size)
{
    if (text == nullptr || size == nullptr)
        return FALSE;
    DialogString part(text);
    if (length >= 0 && static_cast<size_t>(length) < part.size())
        part.resize(static_cast<size_t>(length));
    const std::string utf8 = Narrow(part);
    const int measured = X11TextWidth(utf8.c_str());
    size->cx = measured >= 0 ? measured : 6 * static_cast<LONG>(part.size());
    size->cy = 13;
    return TRUE;
}

// Converts dialog units to pixels with a fixed character size of 6 by 13: a unit is a quarter of
// the width and an eighth of the height. Division drops the remainder, so 50 by 14 units become 75
// by 22 pixels. The window is not used, so null will do.
BOOL MapDialogRect(HWND, RECT* rect)
{
    if (rect == nullptr)
        return FALSE;
    rect->left = rect->left * 6 / 4;
    rect->right = rect->right * 6 / 4;
    rect->top = rect->top * 13 / 8;
    rect->bottom = rect->bottom * 13 / 8;
    return TRUE;
}

// Creates a modeless dialog and returns without waiting for an answer; the caller's own message
// loop drives it. The hook runs last, when the dialog is complete and, if its template says so,
// visible.
HWND CreateDialogParamA(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    std::shared_ptr<DialogRecord> record;
    HWND dialog = CreateDialogFromResource(instance, templateName, owner, proc, param, record);
    if (dialog == nullptr)
        return nullptr;
    // The lookup cannot fail here: the dialog was just created from this resource, and resources
    // are replaced but not removed.
    if (FindResource(templateName)->style & WS_VISIBLE)
        ShowWindow(dialog, SW_SHOW);
    RunHook(dialog, record->templateId);
    return dialog;
}

// Shows a modal dialog and runs its message loop until EndDialog is called, the window is
// destroyed or the thread quits. Returns EndDialog's result, IDCANCEL if the dialog went away
// without one, or -1 if it could not be created or answered.
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        if (gHook == nullptr && !X11Available())
            return -1;  // nobody could ever answer it
    }
    // Remembered so that an owner that was already disabled, say by an outer modal dialog, is not
    // enabled when this one ends.
    bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    std::shared_ptr<DialogRecord> record;
    HWND dialog = CreateDialogFromResource(instance, templateName, owner, proc, param, record);
    if (dialog == nullptr)
    {
        if (ownerWasEnabled)
            EnableWindow(owner, TRUE);
        return -1;
    }
    // The procedure may call EndDialog during WM_INITDIALOG; the dialog is then not shown and the
    // loop does not start. The test is repeated before the hook, because showing the window can
    // also make the procedure end it.
    if (!record->ended)
        ShowWindow(dialog, SW_SHOW);
    if (!record->ended)
        RunHook(dialog, record->templateId);
    while (!record->ended && IsWindow(dialog))
    {
        MSG m;
        // Takes the messages of all the thread's windows, so the others keep working while the
        // dialog is open.
        if (!GetMessageW(&m, nullptr, 0, 0))
        {
            // The thread is quitting: the dialog ends as cancelled and the quit goes on to the outer loop.
            PostQuitMessage(static_cast<int>(m.wParam));
            record->ended = true;
            record->result = IDCANCEL;
            break;
        }
        if (!IsDialogMessageW(dialog, &m))
        {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    // The owner is enabled before the dialog is destroyed, the order Windows needs so that the
    // owner, and not some other window, becomes active next.
    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    return record->ended ? record->result : static_cast<INT_PTR>(IDCANCEL);
}

// Records the result and leaves the window in place, so the dialog procedure can finish its
// handler; DialogBoxParamA destroys it when its loop sees the flag. A second call replaces the
// result.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    std::shared_ptr<DialogRecord> record = RecordOf(dialog);
    if (record == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    record->ended = true;
    record->result = result;
    PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the modal loop
    return TRUE;
}

// TRUE means the message has been dealt with here and must not be dispatched again. Enter and
// Escape become the IDOK and IDCANCEL commands whichever control has the focus; other messages for
// the dialog or its controls are dispatched directly. Messages of foreign windows answer FALSE and
// stay with the caller.
BOOL IsDialogMessageW(HWND dialog, MSG* msg)
{
    if (msg == nullptr || dialog == nullptr || msg->hwnd == nullptr)
        return FALSE;
    if (msg->hwnd != dialog && GetAncestor(msg->hwnd, GA_ROOT) != dialog)
        return FALSE;
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
    {
        int id = msg->wParam == VK_RETURN ? static_cast<int>(IDOK) : static_cast<int>(IDCANCEL);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
        return TRUE;
    }
    DispatchMessageW(msg);
    return TRUE;
}

BOOL IsDialogMessageA(HWND dialog, MSG* msg) { return IsDialogMessageW(dialog, msg); }

// A hook also lets DialogBoxParamA run without a display, since the hook can then answer the
// dialog. Null removes it.
void SetDialogCreatedHook(DialogCreatedHook hook)
{
    std::lock_guard<std::recursive_mutex> guard(gDialogLock);
    gHook = hook;
}

bool PlatformHasDialogCreatedHook()
{
    std::lock_guard<std::recursive_mutex> guard(gDialogLock);
    return gHook != nullptr;
}

int PlatformGetDialogTemplateId(HWND dialog)
{
    std::shared_ptr<DialogRecord> record = RecordOf(dialog);
    return record != nullptr ? record->templateId : 0;
}

// Acts as a user's click, and also serves BM_CLICK. A check box is toggled before BN_CLICKED is
// sent, so a handler that asks for BM_GETCHECK gets the new state. False means nothing was
// clicked: the window is unusable or not a button.
bool PlatformUserClickButton(HWND button)
{
    if (!UsableByUser(button))
        return false;
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        Control* c = ControlOf(button);
        if (c == nullptr || c->kind != kButton)
            return false;
        if ((GetWindowLongPtrW(button, GWL_STYLE) & 0xF) == BS_AUTOCHECKBOX)
            c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    }
    RepaintRoot(button);
    Notify(button, BN_CLICKED);
    return true;
}

// Stores the selection before CBN_SELCHANGE, so the handler reads the new entry. Choosing the
// entry already selected notifies the parent again.
bool PlatformUserSelectComboItem(HWND combo, int index)
{
    if (!UsableByUser(combo))
        return false;
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        Control* c = ControlOf(combo);
        if (c == nullptr || c->kind != kCombo || index < 0 || index >= static_cast<int>(c->items.size()))
            return false;
        c->selection = index;
    }
    RepaintRoot(combo);
    Notify(combo, CBN_SELCHANGE);
    return true;
}

bool PlatformUserDoubleClickListItem(HWND list, int item, int subItem)
{
    if (!UsableByUser(list))
        return false;
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        Control* c = ControlOf(list);
        // A list without columns still accepts sub-item 0, which is why the column count is taken
        // as at least 1.
        if (c == nullptr || c->kind != kListView || item < 0 || item >= static_cast<int>(c->rows.size()) || subItem < 0 ||
            subItem >= static_cast<int>(std::max<size_t>(c->columns.size(), 1)))
            return false;
    }
    NMITEMACTIVATE activate{};
    activate.hdr = NMHDR{list, static_cast<UINT_PTR>(GetDlgCtrlID(list)), NM_DBLCLK};
    activate.iItem = item;
    activate.iSubItem = subItem;
    NotifyHeader(list, &activate.hdr);
    // Repainted after the handler has run, so that cells it changed show their new text.
    RepaintRoot(list);
    return true;
}

// Switches tabs as a user would: TCN_SELCHANGING while the old tab is still selected, then the new
// index, then TCN_SELCHANGE. Choosing the current tab returns false and sends nothing.
bool PlatformUserSelectTab(HWND tab, int index)
{
    if (!UsableByUser(tab))
        return false;
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        Control* c = ControlOf(tab);
        if (c == nullptr || c->kind != kTab || index < 0 || index >= static_cast<int>(c->items.size()) || index == c->selection)
            return false;
    }
    NMHDR changing{tab, static_cast<UINT_PTR>(GetDlgCtrlID(tab)), TCN_SELCHANGING};
    if (NotifyHeader(tab, &changing) != 0)
        return false;  // the parent refused the change
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        // Looked up afresh, as the TCN_SELCHANGING handler ran without the lock and may have
        // destroyed the control.
        if (Control* c = ControlOf(tab))
            c->selection = index;
    }
    NMHDR change{tab, static_cast<UINT_PTR>(GetDlgCtrlID(tab)), TCN_SELCHANGE};
    NotifyHeader(tab, &change);
    RepaintRoot(tab);
    return true;
}

// Routes a click at client coordinates of the dialog to the control there and performs what the
// click means for its kind. True means a control took it.
bool PlatformUserClickDialog(HWND dialog, int x, int y, bool doubleClick, bool rightButton)
{
    HitTest h{POINT{x, y}, nullptr};
    if (!ClientToScreen(dialog, &h.screen))
        return false;
    EnumChildWindows(dialog, HitTestControl, reinterpret_cast<LPARAM>(&h));
    if (h.found == nullptr)
        return false;
    DWORD now = GetTickCount();
    // Two left clicks on the same control within 500 ms count as double. The unsigned difference
    // stays right when the tick counter wraps: from 0xFFFFFF00 to 0x10 is 272 ms.
    if (!doubleClick && !rightButton && h.found == gLastClickControl && now - gLastClickTime < 500)
        doubleClick = true;
    // A right click clears the memory, so a left click after it does not count as a second one.
    gLastClickControl = rightButton ? nullptr : h.found;
    gLastClickTime = now;
    RECT r{};
    GetWindowRect(h.found, &r);
    int localX = h.screen.x - r.left, localY = h.screen.y - r.top;
    Control control;
    {
        std::lock_guard<std::recursive_mutex> guard(gDialogLock);
        Control* c = ControlOf(h.found);
        if (c == nullptr)
            return false;
        control = *c;
    }
    switch (control.kind)
    {
    case kButton:
        return !rightButton && PlatformUserClickButton(h.found);
    case kCombo:
    {
        // Stepping wraps at both ends: with three entries, a left click on entry 2 gives 0 and a
        // right click on entry 0 gives (0 + 2) % 3 = 2. An empty list has to leave first, since
        // the count is the divisor.
        int count = static_cast<int>(control.items.size());
        if (count == 0)
            return false;
        // A click steps through the entries: left forwards, right backwards.
        int next = control.selection < 0 ? 0 : (control.selection + (rightButton ? count - 1 : 1)) % count;
        return PlatformUserSelectComboItem(h.found, next);
    }
    case kTab:
        for (size_t i = 0; i < control.items.size(); ++i)
        {
            RECT item = TabItemRect(control, static_cast<int>(i), r.bottom - r.top,
                                    static_cast<DWORD>(GetWindowLongPtrW(h.found, GWL_STYLE)));
            if (localX >= item.left && localX < item.right && localY >= item.top && localY < item.bottom)
                return PlatformUserSelectTab(h.found, static_cast<int>(i));
        }
        return false;
    case kListView:
    {
        if (!doubleClick || localY < kListHeaderHeight)
            return false;
        // With the header 20 high and rows of 16, a y of 20 to 35 is row 0 and 36 is row 1. A row
        // past the last one is refused by PlatformUserDoubleClickListItem.
        int row = (localY - kListHeaderHeight) / kListRowHeight;
        int column = 0;
        // Starts at 2, the same inset the painting uses. With widths 100 and 50, x 101 is column 0
        // and x 102 column 1; from x 152 on the index equals the column count and the click is
        // refused.
        for (int edge = 2; column < static_cast<int>(control.columnWidths.size()); ++column)
        {
            edge += control.columnWidths[static_cast<size_t>(column)];
            if (localX < edge)
                break;
        }
        // Forgets the click, so a quick third click starts anew and does not count as another
        // double click.
        gLastClickControl = nullptr;
        return PlatformUserDoubleClickListItem(h.found, row, column);
    }
    default:
        return false;
    }
}

int PlatformGetListViewRowCount(HWND list)
{
    std::lock_guard<std::recursive_mutex> guard(gDialogLock);
    Control* c = ControlOf(list);
    return c != nullptr && c->kind == kListView ? static_cast<int>(c->rows.size()) : 0;
}

int PlatformGetListViewColumnCount(HWND list)
{
    std::lock_guard<std::recursive_mutex> guard(gDialogLock);
    Control* c = ControlOf(list);
    return c != nullptr && c->kind == kListView ? static_cast<int>(c->columns.size()) : 0;
}

// The text of a cell in UTF-8, empty for a missing row or cell or a window that is not a list. The
// pointer belongs to the list and holds until the next call for the same list or until the list is
// destroyed, so callers that need the text longer must copy it.
const char* PlatformGetListViewText(HWND list, int item, int subItem)
{
    std::lock_guard<std::recursive_mutex> guard(gDialogLock);
    Control* c = ControlOf(list);
    if (c == nullptr || c->kind != kListView || item < 0 || item >= static_cast<int>(c->rows.size()) || subItem < 0)
        return "";
    const std::vector<DialogString>& cells = c->rows[static_cast<size_t>(item)];
    c->scratch = static_cast<size_t>(subItem) < cells.size() ? Narrow(cells[static_cast<size_t>(subItem)]) : std::string();
    return c->scratch.c_str();
}
