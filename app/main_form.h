/*
 * The full-screen main window. The constructor binds each form event and Timer1's tick to the
 * matching handler below; FormCreate loads the world and only then enables the timer.
 */
#pragma once
// The main form and its event handlers.
#include <cstdint>

#include "platform/forms.h"
#include "platform/timer.h"

class TfrmMain : public TForm {
public:
    explicit TfrmMain(TComponent* owner);

    // Ticks every 100 ms once FormCreate enables it.
    TTimer* Timer1;

    void FormPaint(TObject* sender);
    void FormKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
    void FormMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
    void FormCreate(TObject* sender);
    void FormKeyUp(TObject* sender, uint16_t& key, TShiftState shift);
    void Timer1Timer(TObject* sender);
    void FormResize(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormDeactivate(TObject* sender);
};

extern TfrmMain* frmMain;
