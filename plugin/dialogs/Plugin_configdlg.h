// The configuration dialog TfrmConfigDlg, which edits every stored setting,
// and the header-entry dialog TdlgAddEmailHeader that its E-Headers page
// opens.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ComCtrls.h"
#include "Dialogs.h"
#include "Plugin_configdlg_ids.h"
#include "StdCtrls.h"

// Runs the dialog as the preferences call does: filled from the settings,
// shown modally over the active window, saved on OK. With aboutPage the
// About page is shown first.
void RunConfigDialog(bool aboutPage);

// Defined in the dialog's source file, which shows it on the About page and opens it on a click.
extern const char kProductURL[];

// A modal settings form built from the "TFRMCONFIGDLG" resource. Its controls are bound to
// resource ids as members, and its pages are chosen through the list on the left.
class TfrmConfigDlg : public TForm {
 public:
  // A pop-up window owned by parentWindow (the host's active window); the
  // creation handler has run when this returns.
  explicit TfrmConfigDlg(HWND parentWindow);
  ~TfrmConfigDlg() override;

  // Copies PluginPrefs into the controls and does nothing when there is no settings object. It may
  // lengthen Clears2 in the settings themselves.
  void LoadFromPrefs();
  // Switches to the last page and selects its name in the page list.
  void ShowAboutPage();
  // Copies the controls back into PluginPrefs; the caller writes the settings to the registry
  // afterwards.
  void SaveToPrefs();

  // The form resource's controls.
  TListBox lstbTabs{*this, IDC_LSTBTABS};
  TPageControl tabcMainTabControl{*this, IDC_TABCMAINTABCONTROL};
  // Each page owns the control ids from PageFirstId(i) to PageLastId(i); the pages' order is the
  // order of the names in lstbTabs.
  TTabSheet tabBasics{tabcMainTabControl, PageFirstId(0), PageLastId(0)};
  TTabSheet tabHeader{tabcMainTabControl, PageFirstId(1), PageLastId(1)};
  TTabSheet tabFooter{tabcMainTabControl, PageFirstId(2), PageLastId(2)};
  TTabSheet tabHTMLHeader{tabcMainTabControl, PageFirstId(3), PageLastId(3)};
  TTabSheet tabHTMLFooter{tabcMainTabControl, PageFirstId(4), PageLastId(4)};
  TTabSheet tabAttachments{tabcMainTabControl, PageFirstId(5), PageLastId(5)};
  TTabSheet tabHTMLImages{tabcMainTabControl, PageFirstId(6), PageLastId(6)};
  TTabSheet tabEmailHeaders{tabcMainTabControl, PageFirstId(7), PageLastId(7)};
  TTabSheet tabAuthentication{tabcMainTabControl, PageFirstId(8), PageLastId(8)};
  TTabSheet tabAfterSend{tabcMainTabControl, PageFirstId(9), PageLastId(9)};
  TTabSheet tabAdvanced{tabcMainTabControl, PageFirstId(10), PageLastId(10)};
  TTabSheet tabAbout{tabcMainTabControl, PageFirstId(11), PageLastId(11)};

  TEdit edtHost{*this, IDC_EDTHOST};
  TEdit edtFrom{*this, IDC_EDTFROM};
  TEdit edtSubject{*this, IDC_EDTSUBJECT};
  TComboBox cboxPriority{*this, IDC_CBOXPRIORITY};
  TEdit edtTimeout{*this, IDC_EDTTIMEOUT};
  // Set to the range 1 to 300 in Loaded; its position is the stored Timeout.
  TUpDown spnrTimeout{*this, IDC_SPNRTIMEOUT};
  TEdit edtLineBreak{*this, IDC_EDTLINEBREAK};
  // Set to the range 80 to 256 in Loaded; its position is the stored LineBreak.
  TUpDown spnrLineBreak{*this, IDC_SPNRLINEBREAK};

  TMemo txtHeader{*this, IDC_TXTHEADER};
  TMemo txtFooter{*this, IDC_TXTFOOTER};
  TMemo txtHTMLHeader{*this, IDC_TXTHTMLHEADER};
  TMemo txtHTMLFooter{*this, IDC_TXTHTMLFOOTER};

  TButton btnAddAttachment{*this, IDC_BTNADDATTACHMENT};
  TButton btnRemAttachment{*this, IDC_BTNREMATTACHMENT};
  TButton btnClrAttachment{*this, IDC_BTNCLRATTACHMENT};
  TListBox lstbAttachments{*this, IDC_LSTBATTACHMENTS};
  TButton btnAddHTMLImage{*this, IDC_BTNADDHTMLIMAGE};
  TButton btnRemHTMLImage{*this, IDC_BTNREMHTMLIMAGE};
  TButton btnClrHTMLImage{*this, IDC_BTNCLRHTMLIMAGE};
  TListBox lstbHTMLImages{*this, IDC_LSTBHTMLIMAGES};
  TButton btnAddEmailHeader{*this, IDC_BTNADDEMAILHEADER};
  TButton btnRemEmailHeader{*this, IDC_BTNREMEMAILHEADER};
  TButton btnClrEmailHeader{*this, IDC_BTNCLREMAILHEADER};
  // Each row's caption is a header name, and sub-item 0 holds its value.
  TListView lstvEmailHeaders{*this, IDC_LSTVEMAILHEADERS};

  TComboBox cboxAuthType{*this, IDC_CBOXAUTHTYPE};
  TEdit edtUsername{*this, IDC_EDTUSERNAME};
  TEdit edtPassword{*this, IDC_EDTPASSWORD};

  TCheckBox chkPopupSent{*this, IDC_CHKPOPUPSENT};
  TGroupBox gboxClears{*this, IDC_GBOXCLEARS};
  // Each id is IDC_CHKCLEAR plus the box's Clears2 position; there is no IDC_CHKCLEAR + 3.
  TCheckBox chkClearTo{*this, IDC_CHKCLEAR + 1};
  TCheckBox chkClearFrom{*this, IDC_CHKCLEAR + 2};
  TCheckBox chkClearSubject{*this, IDC_CHKCLEAR + 4};
  TCheckBox chkClearCC{*this, IDC_CHKCLEAR + 5};
  TCheckBox chkClearBCC{*this, IDC_CHKCLEAR + 6};
  TCheckBox chkClearBody{*this, IDC_CHKCLEAR + 7};
  TCheckBox chkClearHeader{*this, IDC_CHKCLEAR + 8};
  TCheckBox chkClearFooter{*this, IDC_CHKCLEAR + 9};
  TCheckBox chkClearAttachments{*this, IDC_CHKCLEAR + 10};
  TCheckBox chkClearEmailHeaders{*this, IDC_CHKCLEAR + 11};
  TCheckBox chkClearHTMLBody{*this, IDC_CHKCLEAR + 12};
  TCheckBox chkClearHTMLHeader{*this, IDC_CHKCLEAR + 13};
  TCheckBox chkClearHTMLFooter{*this, IDC_CHKCLEAR + 14};
  TCheckBox chkClearHTMLImages{*this, IDC_CHKCLEAR + 15};
  TCheckBox chkClearPriority{*this, IDC_CHKCLEAR + 16};
  TCheckBox chkClearPort{*this, IDC_CHKCLEAR + 17};
  TCheckBox chkClearAuthType{*this, IDC_CHKCLEAR + 18};
  TCheckBox chkClearUsername{*this, IDC_CHKCLEAR + 19};
  TCheckBox chkClearPassword{*this, IDC_CHKCLEAR + 20};

  TCheckBox chkDisableCharConv{*this, IDC_CHKDISABLECHARCONV};
  TLabel lblConvertTo{*this, IDC_LBLCONVERTTO};
  TComboBox cboxConvertTo{*this, IDC_CBOXCONVERTTO};
  TEdit edtPort{*this, IDC_EDTPORT};

  TPanel pnlAbout{*this, IDC_PNLABOUT};
  TImage imgLogo{*this, IDC_IMGLOGO};
  TLabel lblAbout1{*this, IDC_LBLABOUT1};
  TLabel lblVersion{*this, IDC_LBLVERSION};
  TPanel pnlAboutBottom{*this, IDC_PNLABOUTBOTTOM};
  TLabel lblAbout2{*this, IDC_LBLABOUT2};
  TLabel lblURL{*this, IDC_LBLURL};
  TLabel lblCopyright{*this, IDC_LBLCOPYRIGHT};

  TPanel pnlBottom{*this, IDC_PNLBOTTOM};
  TPanel pnlBottom2{*this, IDC_PNLBOTTOM2};
  TButton btnOK{*this, IDOK};
  TButton btnCancel{*this, IDCANCEL};

  // Created in the constructor and shared by the attachment and image lists.
  std::unique_ptr<TOpenDialog> dlgOpenFile;

  // Event handlers.
  void FormCreate(TObject* Sender);
  void lstbTabsClick(TObject* Sender);
  void chkDisableCharConvClick(TObject* Sender);
  void btnAddAttachmentClick(TObject* Sender);
  void btnRemAttachmentClick(TObject* Sender);
  void btnClrAttachmentClick(TObject* Sender);
  void btnAddHTMLImageClick(TObject* Sender);
  void btnRemHTMLImageClick(TObject* Sender);
  void btnClrHTMLImageClick(TObject* Sender);
  void btnAddEmailHeaderClick(TObject* Sender);
  void btnRemEmailHeaderClick(TObject* Sender);
  void btnClrEmailHeaderClick(TObject* Sender);
  void lblURLClick(TObject* Sender);

 protected:
  // Turns the window into a pop-up owned by the host's window instead of a child inside it.
  void CreateParams(TCreateParams& params) override;
  // Fills the list entries, sets the ranges and fonts, and sets the anchors that let the layout
  // follow a resize.
  void Loaded() override;
  // Handles WM_GETMINMAXINFO only, to bound the window's size.
  bool WndProc(TMessage& message) override;

 private:
  // Page 2 starts at IDC_PAGE_FIRST + 2 * IDC_PAGE_SPAN.
  static constexpr int PageFirstId(int page) { return IDC_PAGE_FIRST + IDC_PAGE_SPAN * page; }
  // The last id of a page's block, so the blocks of neighbouring pages never overlap.
  static constexpr int PageLastId(int page) { return PageFirstId(page) + IDC_PAGE_SPAN - 1; }
  void WMGetMinMaxInfo(TMessage& message);
  // Shared by the Add, Remove and Clear buttons of both file lists; only the title and message
  // texts differ.
  void AddFile(const char* title, TListBox& list);
  void RemoveFile(TListBox& list, const char* noSelection);
  void ClearList(TListBox& list, const char* question);
};

// A small modal dialog built in code. It returns mrOk only once the header name it holds has
// passed btnHeaderOKClick.
class TdlgAddEmailHeader : public TForm {
 public:
  // A hidden dialog owned by owner (the configuration dialog).
  explicit TdlgAddEmailHeader(TComponent* owner);
  ~TdlgAddEmailHeader() override;
  // Creates the controls; once, before the modal show.
  void BuildControls();

  TLabel lblHeaderName{*this, IDC_LBLHEADERNAME};
  TLabel lblHeaderValue{*this, IDC_LBLHEADERVALUE};
  TLabel lblHeaderPrompt{*this, IDC_LBLHEADERPROMPT};
  // Closes with mrOk only through btnHeaderOKClick, never by itself.
  TButton btnHeaderOK{*this, IDOK};
  TButton btnHeaderCancel{*this, IDCANCEL};
  TEdit edtHeaderName{*this, IDC_EDTHEADERNAME};
  TEdit edtHeaderValue{*this, IDC_EDTHEADERVALUE};

  // Refuses an empty name, a name with a space or '=', and the reserved names, each with an error
  // message; otherwise it closes with mrOk.
  void btnHeaderOKClick(TObject* Sender);
};
