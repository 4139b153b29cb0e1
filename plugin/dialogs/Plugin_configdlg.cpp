/*
 * Runs the plugin's settings dialog and the small header-entry dialog it opens. RunConfigDialog
 * creates TfrmConfigDlg over the active window and publishes it in frmConfigDlg while it runs.
 * LoadFromPrefs copies the PluginPrefs settings into the controls, the dialog is shown modally,
 * and on OK SaveToPrefs copies the controls back before the settings go to the registry. Loaded
 * fills the lists and sets ranges and anchors, and FormCreate picks the first page. The list
 * buttons change only the controls, so nothing reaches the settings before SaveToPrefs.
 * kClearBoxes ties each clear check box to one character of Clears2, read and written the same
 * way.
 */
#include "Plugin_configdlg.h"

#include <shellapi.h>

#include "Plugin_globals.h"
#include "Plugin_prefs.h"
#include "Quorix_version.h"
#include "SysUtils.h"

// Shown on the About page by FormCreate and opened by lblURLClick; declared extern in the header.
const char kProductURL[] = "http://www.quorix.example/";

namespace {

// Shown after the word "Version" in lblVersion.
const char kVersionNumber[] = QUORIX_VERSION;
// The resource's layout size, passed to CreateFromResource and also used as the smallest size the
// user can drag the window to.
const int kDesignWidth = 458, kDesignHeight = 347;
const int kMaxWidth = 640, kMaxHeight = 480;
// Length of the Clears2 string, one character per position; the highest position in kClearBoxes is
// 20, so index 19 is the last one used.
const int kClearsLength = 20;

// The boxes of the Clears2 positions; position 3 has none.
const struct {
  // 1-based index into Clears2: position 4 reads and writes Clears2[3].
  int position;
  TCheckBox TfrmConfigDlg::*box;
} kClearBoxes[] = {
    {1, &TfrmConfigDlg::chkClearTo},           {2, &TfrmConfigDlg::chkClearFrom},
    {4, &TfrmConfigDlg::chkClearSubject},      {5, &TfrmConfigDlg::chkClearCC},
    {6, &TfrmConfigDlg::chkClearBCC},          {7, &TfrmConfigDlg::chkClearBody},
    {8, &TfrmConfigDlg::chkClearHeader},       {9, &TfrmConfigDlg::chkClearFooter},
    {10, &TfrmConfigDlg::chkClearAttachments}, {11, &TfrmConfigDlg::chkClearEmailHeaders},
    {12, &TfrmConfigDlg::chkClearHTMLBody},    {13, &TfrmConfigDlg::chkClearHTMLHeader},
    {14, &TfrmConfigDlg::chkClearHTMLFooter},  {15, &TfrmConfigDlg::chkClearHTMLImages},
    {16, &TfrmConfigDlg::chkClearPriority},    {17, &TfrmConfigDlg::chkClearPort},
    {18, &TfrmConfigDlg::chkClearAuthType},    {19, &TfrmConfigDlg::chkClearUsername},
    {20, &TfrmConfigDlg::chkClearPassword},
};

// True only when the user answers Yes; closing the box or answering No both count as a refusal.
bool Confirmed(const std::string& question) {
  return MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes;
}

// A drop-down list left without a selection keeps the stored number: an
// unknown value is not turned into another one the user never chose.
void StoreSelection(const TComboBox& box, int& field) {
  if (box.ItemIndex() >= 0) field = box.ItemIndex();
}

}  // namespace

// Callers get no result; the settings object is changed and saved only when the user presses OK.
void RunConfigDialog(bool aboutPage) {
  // Declared before dlg, so its destructor runs after the dialog is freed and resets the global on
  // every exit, including an exception from ShowModal.
  struct ClearGlobal {
    ~ClearGlobal() { frmConfigDlg = nullptr; }
  } clearGlobal;
  std::unique_ptr<TfrmConfigDlg> dlg(new TfrmConfigDlg(GetActiveWindow()));
  frmConfigDlg = dlg.get();
  // Loading comes before ShowAboutPage and ShowModal, so the controls already hold the settings
  // when the form appears.
  dlg->LoadFromPrefs();
  if (aboutPage) dlg->ShowAboutPage();
  // On Cancel nothing is saved, although LoadFromPrefs may already have padded Clears2 in the
  // settings object.
  if (dlg->ShowModal() == mrOk) {
    dlg->SaveToPrefs();
    // Writing goes through the same PluginPrefs pointer that SaveToPrefs tests, so a null pointer
    // skips both steps.
    if (PluginPrefs) PluginPrefs->SaveToRegistry();
  }
}

// ------------------------------------------------------------ TfrmConfigDlg

TfrmConfigDlg::TfrmConfigDlg(HWND parentWindow) : TForm(nullptr) {
  ParentWindow = parentWindow;
  Position = poScreenCenter;
  // The handlers are assigned before CreateFromResource, the constructor's last step.
  OnCreate = [this](TObject* s) { FormCreate(s); };
  lstbTabs.OnClick = [this](TObject* s) { lstbTabsClick(s); };
  chkDisableCharConv.OnClick = [this](TObject* s) { chkDisableCharConvClick(s); };
  btnAddAttachment.OnClick = [this](TObject* s) { btnAddAttachmentClick(s); };
  btnRemAttachment.OnClick = [this](TObject* s) { btnRemAttachmentClick(s); };
  btnClrAttachment.OnClick = [this](TObject* s) { btnClrAttachmentClick(s); };
  btnAddHTMLImage.OnClick = [this](TObject* s) { btnAddHTMLImageClick(s); };
  btnRemHTMLImage.OnClick = [this](TObject* s) { btnRemHTMLImageClick(s); };
  btnClrHTMLImage.OnClick = [this](TObject* s) { btnClrHTMLImageClick(s); };
  btnAddEmailHeader.OnClick = [this](TObject* s) { btnAddEmailHeaderClick(s); };
  btnRemEmailHeader.OnClick = [this](TObject* s) { btnRemEmailHeaderClick(s); };
  btnClrEmailHeader.OnClick = [this](TObject* s) { btnClrEmailHeaderClick(s); };
  lblURL.OnClick = [this](TObject* s) { lblURLClick(s); };
  // OK and Cancel close the modal loop through their ModalResult alone, with no click handlers;
  // ShowModal then returns that value.
  btnOK.ModalResult = mrOk;
  btnCancel.ModalResult = mrCancel;

  // Owned by the application object, yet freed with the form (it then leaves
  // the application's list), so that no run leaves a dialog behind.
  dlgOpenFile.reset(new TOpenDialog(Application));
  // Only files that exist can be picked, so the attachment and image lists get paths that existed
  // when they were added.
  dlgOpenFile->Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;

  CreateFromResource("TFRMCONFIGDLG", kDesignWidth, kDesignHeight);
}

TfrmConfigDlg::~TfrmConfigDlg() = default;

// The base class fills in the parameters first; only the child/pop-up bits are then replaced.
void TfrmConfigDlg::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // Owned by the host's window, never a child inside it.
  params.Style = (params.Style & ~WS_CHILD) | WS_POPUP;
}

// The order of these names must match the page order built from PageFirstId(0..11), because
// lstbTabsClick maps list index i to page i.
void TfrmConfigDlg::Loaded() {
  for (const char* name : {"Basics", "Header", "Footer", "HTML Header", "HTML Footer", "Attachments",
                           "HTML Images", "E-Headers", "Authentication", "After Send", "Advanced", "About"})
    lstbTabs.Add(name);
  // Index i stands for stored priority i + 1: "Normal" at index 2 is priority 3.
  for (const char* name : {"Highest", "High", "Normal", "Low", "Lowest"}) cboxPriority.Add(name);
  // The stored AuthType is used directly as the index into this list.
  for (const char* name : {"None (off)", "Plain", "Login", "CRAM-MD5"}) cboxAuthType.Add(name);
  // The stored CharConvType is the index into these three entries.
  for (const char* name : {"ISO-8859-1 (US, Western Europe)", "ISO-8859-2 (Central and Eastern Europe)",
                           "ISO-2022-JP (Japanese)"})
    cboxConvertTo.Add(name);
  // Three digits are enough for the spinner's upper bound of 300.
  edtTimeout.SetMaxLength(3);
  spnrTimeout.SetRange(1, 300);
  spnrLineBreak.SetRange(80, 256);
  lstvEmailHeaders.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  lstvEmailHeaders.AddColumn("Name", 112);
  lstvEmailHeaders.AddColumn("Value", 200);

  // The About panel and its labels are painted white so they blend into one area.
  const COLORREF white = RGB(255, 255, 255);
  for (TControl* c : {static_cast<TControl*>(&pnlAbout), static_cast<TControl*>(&pnlAboutBottom),
                      static_cast<TControl*>(&lblAbout1), static_cast<TControl*>(&lblVersion),
                      static_cast<TControl*>(&lblAbout2), static_cast<TControl*>(&lblURL),
                      static_cast<TControl*>(&lblCopyright)})
    c->SetColor(white);
  lblAbout1.SetFont("Arial", 10);
  lblURL.SetFont("MS Sans Serif", 8, TControl::fsUnderline);
  lblURL.SetFontColor(RGB(0, 0, 255));
  lblURL.SetHandPointCursor(true);

  // Growing with the window: the page list downwards, the pages both ways,
  // the buttons' panel to the right and down.
  lstbTabs.SetAnchors(akLeft | akTop | akBottom);
  tabcMainTabControl.SetAnchors(akAll);
  pnlBottom.SetAnchors(akLeft | akRight | akBottom);
  for (TControl* c : {static_cast<TControl*>(&pnlBottom2), static_cast<TControl*>(&btnOK),
                      static_cast<TControl*>(&btnCancel)})
    c->SetAnchors(akRight | akBottom);
  // These controls are found by resource id and stretch only horizontally when the window widens.
  for (int id : {IDC_HEAD_BASICS,     IDC_HEAD_HEADER,      IDC_HEAD_FOOTER,
                 IDC_HEAD_HTMLHEADER, IDC_HEAD_HTMLFOOTER,  IDC_HEAD_ATTACHMENT,
                 IDC_HEAD_HTMLIMAGE,  IDC_HEAD_EMAILHEADER, IDC_HEAD_AUTHENTICATION,
                 IDC_HEAD_AFTERSEND,  IDC_HEAD_ADVANCED,    IDC_EDTHOST,
                 IDC_EDTFROM,         IDC_EDTSUBJECT,       IDC_EDTUSERNAME,
                 IDC_EDTPASSWORD,     IDC_CBOXCONVERTTO,    IDC_SEP_BASICS,
                 IDC_SEP_ADVANCED,    IDC_IMGLOGO,          IDC_LBLABOUT1,
                 IDC_LBLVERSION})
    SetAnchors(id, akLeft | akTop | akRight);
  // These lists, memos, the clears group and the About panel grow in both directions.
  for (int id : {IDC_TXTHEADER, IDC_TXTFOOTER, IDC_TXTHTMLHEADER, IDC_TXTHTMLFOOTER, IDC_LSTBATTACHMENTS,
                 IDC_LSTBHTMLIMAGES, IDC_LSTVEMAILHEADERS, IDC_GBOXCLEARS, IDC_PNLABOUT})
    SetAnchors(id, akAll);
  for (int id : {IDC_PNLABOUTBOTTOM, IDC_LBLCOPYRIGHT}) SetAnchors(id, akLeft | akRight | akBottom);
  for (int id : {IDC_LBLABOUT2, IDC_LBLURL}) SetAnchors(id, akLeft | akBottom);
}

// Returns true only for WM_GETMINMAXINFO, which it answers itself; every other message is left to
// default handling.
bool TfrmConfigDlg::WndProc(TMessage& message) {
  if (message.Msg == WM_GETMINMAXINFO) {
    WMGetMinMaxInfo(message);
    return true;
  }
  return false;
}

// The window can shrink no smaller than the design size of 458 by 347 and grow no larger than 640
// by 480, maximized included.
void TfrmConfigDlg::WMGetMinMaxInfo(TMessage& message) {
  auto* info = reinterpret_cast<MINMAXINFO*>(message.LParam);
  info->ptMaxSize = {kMaxWidth, kMaxHeight};
  info->ptMaxPosition = {0, 0};
  info->ptMinTrackSize = {kDesignWidth, kDesignHeight};
  info->ptMaxTrackSize = {kMaxWidth, kMaxHeight};
  message.Result = 0;
}

void TfrmConfigDlg::FormCreate(TObject*) {
  SetCaption(std::string(kProductWord) + " - A FileMaker Pro 4.x/5.x Plug-in");
  tabcMainTabControl.SetActivePage(&tabBasics);
  lstbTabs.SetItemIndex(tabBasics.PageIndex());
  lblVersion.SetCaption(std::string("Version ") + kVersionNumber);
  lblURL.SetCaption(kProductURL);
  // The bitmap resource is loaded only when the form resource did not already give the image a
  // picture.
  if (!imgLogo.HasPicture()) imgLogo.LoadBitmapResource("ID_LOGO");
}

// Keeps the page list's selection in step with the visible page, as FormCreate does for the first
// page.
void TfrmConfigDlg::ShowAboutPage() {
  tabcMainTabControl.SetActivePage(&tabAbout);
  lstbTabs.SetItemIndex(tabAbout.PageIndex());
}

void TfrmConfigDlg::lstbTabsClick(TObject*) {
  const int index = lstbTabs.ItemIndex();
  // ItemIndex is -1 when nothing is selected, and the page count bounds the other side, so a click
  // on empty list space changes nothing.
  if (index >= 0 && index < tabcMainTabControl.PageCount())
    tabcMainTabControl.SetActivePage(tabcMainTabControl.Page(index));
}

// Also called by LoadFromPrefs right after the box is set, so the conversion controls' enabled
// state matches the loaded value.
void TfrmConfigDlg::chkDisableCharConvClick(TObject*) {
  const bool enabled = !chkDisableCharConv.Checked();
  lblConvertTo.SetEnabled(enabled);
  cboxConvertTo.SetEnabled(enabled);
}

void TfrmConfigDlg::lblURLClick(TObject*) {
  // The shell opens the address with whatever handler is registered for it.
  ShellExecuteA(GetDesktopWindow(), "open", kProductURL, nullptr, nullptr, SW_SHOWNORMAL);
}

void TfrmConfigDlg::LoadFromPrefs() {
  // With no settings object every control keeps its resource default.
  clsPluginPrefs* p = PluginPrefs;
  if (!p) return;
  chkDisableCharConv.SetChecked(p->DisableCharConv);
  cboxConvertTo.SetItemIndex(p->CharConvType);
  // Called directly so the enabled state follows the box just loaded.
  chkDisableCharConvClick(&chkDisableCharConv);

  edtPort.SetText(p->Port);
  edtHost.SetText(p->Host);
  cboxAuthType.SetItemIndex(p->AuthType);
  edtUsername.SetText(p->Username);
  edtPassword.SetText(p->Password);
  edtFrom.SetText(p->From);
  edtSubject.SetText(p->Subject);

  // Stored priorities start at 1 while list indices start at 0; SaveToPrefs adds the 1 back.
  cboxPriority.SetItemIndex(p->Priority - 1);

  spnrTimeout.SetPosition(p->Timeout);
  spnrLineBreak.SetPosition(p->LineBreak);

  txtHeader.SetLines(*p->Header);
  txtFooter.SetLines(*p->Footer);
  txtHTMLHeader.SetLines(*p->HTMLHeader);
  txtHTMLFooter.SetLines(*p->HTMLFooter);

  lstbAttachments.SetItems(*p->Attach2);
  lstbHTMLImages.SetItems(*p->InlineAttach2);

  // Cleared first so that loading twice does not duplicate rows.
  lstvEmailHeaders.Clear();
  for (const std::string& line : *p->EHead2) {
    // Split at the first '=': "X-Note=a=b" gives the name "X-Note" and the value "a=b". A line
    // with no '=' or a leading '=' is skipped.
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const int row = lstvEmailHeaders.AddItem(line.substr(0, eq));
    lstvEmailHeaders.SetSubItem(row, 0, line.substr(eq + 1));
  }

  chkPopupSent.SetChecked(p->PopupSent);

  // A short setting is lengthened in the settings themselves.
  if (p->Clears2.size() < kClearsLength) p->Clears2.append(kClearsLength - p->Clears2.size(), '0');
  // Only the character '1' checks a box; any other character leaves it unchecked.
  for (const auto& c : kClearBoxes) (this->*c.box).SetChecked(p->Clears2[c.position - 1] == '1');
}

void TfrmConfigDlg::SaveToPrefs() {
  clsPluginPrefs* p = PluginPrefs;
  if (!p) return;
  p->DisableCharConv = chkDisableCharConv.Checked();
  // Unlike Priority below, an unselected list leaves the stored value unchanged.
  StoreSelection(cboxConvertTo, p->CharConvType);

  p->Port = edtPort.Text();
  p->Host = edtHost.Text();
  StoreSelection(cboxAuthType, p->AuthType);
  p->Username = edtUsername.Text();
  p->Password = edtPassword.Text();
  p->From = edtFrom.Text();
  p->Subject = edtSubject.Text();

  // Index 0 ("Highest") is stored as 1; with no selection, ItemIndex -1 stores 0.
  p->Priority = cboxPriority.ItemIndex() + 1;

  p->Timeout = spnrTimeout.Position();
  p->LineBreak = spnrLineBreak.Position();

  txtHeader.GetLines(*p->Header);
  txtFooter.GetLines(*p->Footer);
  txtHTMLHeader.GetLines(*p->HTMLHeader);
  txtHTMLFooter.GetLines(*p->HTMLFooter);
  lstbAttachments.GetItems(*p->Attach2);
  lstbHTMLImages.GetItems(*p->InlineAttach2);

  // Rebuilt from the list view rows in their order, as name=value, the form LoadFromPrefs splits
  // again.
  p->EHead2->Clear();
  for (int i = 0, n = lstvEmailHeaders.Count(); i < n; ++i)
    p->EHead2->Add(lstvEmailHeaders.Caption(i) + "=" + lstvEmailHeaders.SubItem(i, 0));

  p->PopupSent = chkPopupSent.Checked();

  // Rebuilt from 20 zeros rather than edited in place, so position 3, which has no box, is always
  // saved as '0'.
  p->Clears2.assign(kClearsLength, '0');
  for (const auto& c : kClearBoxes)
    if ((this->*c.box).Checked()) p->Clears2[c.position - 1] = '1';
}

// One open dialog is shared by both lists, so the title is set on every call; when the user
// cancels, the list is left unchanged.
void TfrmConfigDlg::AddFile(const char* title, TListBox& list) {
  dlgOpenFile->Title = title;
  if (dlgOpenFile->Execute()) list.Add(dlgOpenFile->FileName);
}

// With no selection the user gets noSelection and nothing is removed; otherwise the selected item
// is removed only after a Yes.
void TfrmConfigDlg::RemoveFile(TListBox& list, const char* noSelection) {
  const int index = list.ItemIndex();
  if (index < 0) {
    ShowMessage(noSelection);
    return;
  }
  if (Confirmed("Are you sure you want to remove " + list.Item(index) + "?")) list.Delete(index);
}

void TfrmConfigDlg::ClearList(TListBox& list, const char* question) {
  if (Confirmed(question)) list.Clear();
}

void TfrmConfigDlg::btnAddAttachmentClick(TObject*) { AddFile("Add Attachment...", lstbAttachments); }

void TfrmConfigDlg::btnRemAttachmentClick(TObject*) {
  RemoveFile(lstbAttachments, "Please select an Attachment to Remove.");
}

void TfrmConfigDlg::btnClrAttachmentClick(TObject*) {
  ClearList(lstbAttachments, "Are you sure you want to remove all Attachments?");
}

void TfrmConfigDlg::btnAddHTMLImageClick(TObject*) { AddFile("Add HTML Image...", lstbHTMLImages); }

void TfrmConfigDlg::btnRemHTMLImageClick(TObject*) {
  RemoveFile(lstbHTMLImages, "Please select an HTML Image to Remove.");
}

void TfrmConfigDlg::btnClrHTMLImageClick(TObject*) {
  ClearList(lstbHTMLImages, "Are you sure you want to remove all HTML Images?");
}

// The header dialog is owned by this form and also freed by the unique_ptr when the handler
// returns. The name has been checked in btnHeaderOKClick by the time OK is returned; the value has
// not.
void TfrmConfigDlg::btnAddEmailHeaderClick(TObject*) {
  std::unique_ptr<TdlgAddEmailHeader> dlg(new TdlgAddEmailHeader(this));
  dlg->BuildControls();
  if (dlg->ShowModal() == mrOk) {
    const int row = lstvEmailHeaders.AddItem(dlg->edtHeaderName.Text());
    lstvEmailHeaders.SetSubItem(row, 0, dlg->edtHeaderValue.Text());
  }
}

// Selected is -1 when no row is selected.
void TfrmConfigDlg::btnRemEmailHeaderClick(TObject*) {
  const int row = lstvEmailHeaders.Selected();
  if (row < 0) {
    ShowMessage("Please select an Email Header to Remove.");
    return;
  }
  if (Confirmed("Are you sure you want to remove " + lstvEmailHeaders.Caption(row) + "?"))
    lstvEmailHeaders.Delete(row);
}

void TfrmConfigDlg::btnClrEmailHeaderClick(TObject*) {
  if (Confirmed("Are you sure you want to remove all Email Headers?")) lstvEmailHeaders.Clear();
}

// ------------------------------------------------------- TdlgAddEmailHeader

TdlgAddEmailHeader::TdlgAddEmailHeader(TComponent* owner) : TForm(owner) {
  Position = poScreenCenter;
  // A fixed 289 by 199 dialog frame; BuildControls places its controls inside it.
  CreateNew(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 289, 199);
  SetCaption("Add Email Header...");
}

TdlgAddEmailHeader::~TdlgAddEmailHeader() = default;

void TdlgAddEmailHeader::BuildControls() {
  lblHeaderPrompt.Create(8, 8, 257, 33, "Enter the name (without spaces) and the value:", true);
  lblHeaderName.Create(16, 60, 0, 0, "Name:");
  edtHeaderName.Create(120, 56, 145);
  lblHeaderValue.Create(16, 84, 0, 0, "Value:");
  edtHeaderValue.Create(120, 80, 145);
  btnHeaderOK.Create(48, 136, 0, 0, "OK");
  btnHeaderOK.SetDefault(true);
  // OK has no ModalResult of its own, so the dialog closes with mrOk only when btnHeaderOKClick
  // accepts the name.
  btnHeaderOK.OnClick = [this](TObject* s) { btnHeaderOKClick(s); };
  btnHeaderCancel.Create(160, 136, 0, 0, "Cancel");
  btnHeaderCancel.ModalResult = mrCancel;
}

// The checks run in order: empty, space, reserved name, then '='. The first one that fails is
// shown and keeps the dialog open.
void TdlgAddEmailHeader::btnHeaderOKClick(TObject*) {
  const std::string name = edtHeaderName.Text();
  const char* refusal = nullptr;
  if (name.empty()) {
    refusal = "You must have something in the Name Field.";
  } else if (name.find(' ') != std::string::npos) {
    refusal = "You cannot have spaces in the Name Field.";
  } else {
    // Compared in upper case, so "subject" and "Subject" are both refused.
    const std::string upper = AnsiUpperCase(name);
    for (const char* reserved : {"TO", "FROM", "SUBJECT", "DATE", "MESSAGE-ID", "CC", "BCC"})
      if (upper == reserved)
        refusal =
            "You cannot set any of the following headers from here: To, From, Subject, Date, Message-ID, CC, "
            "or "
            "BCC";
    // The settings keep a header as name=value: a name with "=" would come
    // back as another header.
    if (!refusal && name.find('=') != std::string::npos)
      refusal = "You cannot have an equals sign in the Name Field.";
  }
  if (refusal) {
    MessageDlg(refusal, mtError, mbOK);
    return;
  }
  // Reached only when no check failed; this ends ShowModal with mrOk.
  SetModalResult(mrOk);
}
