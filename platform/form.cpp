#include "platform/forms.h"

#include "platform/exception.h"
#include "platform/window_record.h"
#include "platform/window_system.h"

TForm::TForm(TComponent* owner) : TComponent(owner) {}

TForm::~TForm() = default;

int32_t TForm::ClientWidth() const {
    if (!window_ || !window_->Native) return designClientWidth_;
    int32_t width = 0, height = 0;
    FormWindowClientSize(*window_, &width, &height);
    return width;
}

int32_t TForm::ClientHeight() const {
    if (!window_ || !window_->Native) return designClientHeight_;
    int32_t width = 0, height = 0;
    FormWindowClientSize(*window_, &width, &height);
    return height;
}

void TForm::SetClientWidth(int32_t width) {
    designClientWidth_ = width;
    if (window_ && window_->Native) ResizeFormWindow(*window_, width, ClientHeight());
}

void TForm::SetClientHeight(int32_t height) {
    designClientHeight_ = height;
    if (window_ && window_->Native) ResizeFormWindow(*window_, ClientWidth(), height);
}

HWND TForm::Handle() {
    if (!window_) {
        auto record = std::make_unique<TWindowRecord>(this);
        if (!CreateFormWindow(*record)) throw Exception("Cannot create a window: " + WindowSystemError());
        // Whoever asks for the size from now on gets the window's.
        FormWindowClientSize(*record, &record->ReportedWidth, &record->ReportedHeight);
        window_ = std::move(record);
    }
    return window_.get();
}

void TForm::DoCreate() {
    Application->Guard([this] {
        if (OnCreate) OnCreate(this);
    });
}

void TForm::Show() {
    TWindowRecord* record = Handle();
    ShowFormWindow(*record);
    // Shown, the form is told its client size, as a window shown maximised
    // is, even where the window was made at that size: a start-up that
    // stopped before recording the size then still draws at the right one.
    record->ReportedWidth = record->ReportedHeight = -1;
    ReportResize(*record);
}

void TForm::Close() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    if (window_ && window_->Native) HideFormWindow(*window_);
    if (Application && Application->MainForm() == this) Application->Terminate();
}

void TForm::Paint() {
    if (OnPaint) OnPaint(this);
}

void ReportResize(TWindowRecord& record) {
    int32_t width = 0, height = 0;
    FormWindowClientSize(record, &width, &height);
    if (width == record.ReportedWidth && height == record.ReportedHeight) return;
    record.ReportedWidth = width;
    record.ReportedHeight = height;
    TForm* form = record.Form;
    Application->Guard([form] {
        if (form->OnResize) form->OnResize(form);
    });
}
