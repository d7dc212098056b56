#include "app/main_form.h"

#include <chrono>

#include "app/saved_viewpoint.h"
#include "app/settings_file.h"
#include "app/start_position.h"
#include "camera/clock.h"
#include "camera/key_state.h"
#include "camera/mouse_look.h"
#include "camera/screen_size.h"
#include "platform/exception.h"
#include "render/frame_renderer.h"
#include "render/gl_context.h"
#include "render/sky_box.h"
#include "terrain/terrain.h"
#include "terrain/terrain_renderer.h"

TfrmMain* frmMain = nullptr;

namespace {
// Set once start-up has placed the camera and consulted "save.dat". Until
// then the camera holds no viewpoint worth keeping, and a close must not
// overwrite the one saved by the last run.
bool ViewpointPlaced = false;
// Whether the last close request failed to save.
bool LastSaveFailed = false;

// Whether the frame being drawn should give way to a close request: one the
// window system holds for us (Escape, the window's close command), or the
// close already made by the tick that paints it. A full-detail frame of a
// large map takes minutes; the close must not wait for it.
bool CloseRequestWaits() {
    if (Application->Terminated()) return true;
    // Asking the window system costs a little, so not for every row.
    constexpr auto kAskEvery = std::chrono::milliseconds(50);
    static std::chrono::steady_clock::time_point lastAsked;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastAsked < kAskEvery) return false;
    lastAsked = now;
    return Application->CloseRequestWaiting(VK_ESCAPE);
}
}  // namespace

TfrmMain::TfrmMain(TComponent* owner) : TForm(owner), Timer1(new TTimer(this)) {
    // The form's resource.
    BorderStyle = bsNone;
    WindowState = wsMaximized;
    Cursor = crNone;
    Caption = "Orvalle";
    SetClientWidth(779);
    SetClientHeight(573);
    Left = 216;
    Top = 191;
    Color = clBtnFace;
    Timer1->SetEnabled(false);
    Timer1->SetInterval(100);

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnResize = [this](TObject* sender) { FormResize(sender); };
    OnKeyDown = [this](TObject* sender, uint16_t& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    OnKeyUp = [this](TObject* sender, uint16_t& key, TShiftState shift) { FormKeyUp(sender, key, shift); };
    OnMouseMove = [this](TObject* sender, TShiftState shift, int32_t x, int32_t y) {
        FormMouseMove(sender, shift, x, y);
    };
    OnPaint = [this](TObject* sender) { FormPaint(sender); };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnDeactivate = [this](TObject* sender) { FormDeactivate(sender); };
    Timer1->OnTimer = [this](TObject* sender) { Timer1Timer(sender); };
    SetTerrainDrawInterrupt(CloseRequestWaits);
}

void TfrmMain::FormCreate(TObject*) {
    ReadSettings(SettingsToRead(Application->ExeName()));
    GlContext.Create(Handle());
    LoadTerrain(HeightmapPath);
    LoadSkyTextures();
    PlaceCameraAtStart();
    // A restored viewpoint is looked from at once: walking follows the
    // restored heading, so the view must too.
    if (RestoreViewpoint()) LookAlongAngles();
    ViewpointPlaced = true;

    ClearKeyState();
    FormResize(nullptr);
    CenterCursor();
    LastTime = static_cast<float>(GetTimeSeconds());
    Timer1->SetEnabled(true);
}

void TfrmMain::FormResize(TObject* sender) {
    ScreenWidth = ClientWidth();
    ScreenHeight = ClientHeight();
    // The centre point moves with the size; the pointer goes back onto it,
    // so that no size change turns the view. Start-up centres it itself.
    if (sender) CenterCursor();
}

void TfrmMain::FormKeyDown(TObject*, uint16_t& key, TShiftState) { KeyState[key] = 1; }

void TfrmMain::FormKeyUp(TObject*, uint16_t& key, TShiftState) { KeyState[key] = 0; }

// Keys released while another window has the focus are never seen released;
// forgetting them all on the way out keeps none of them held for good.
void TfrmMain::FormDeactivate(TObject*) { ClearKeyState(); }

void TfrmMain::FormMouseMove(TObject*, TShiftState, int32_t, int32_t) { MouseLook(); }

void TfrmMain::FormPaint(TObject*) { RenderFrame(); }

void TfrmMain::FormCloseQuery(TObject*, bool&) {
    if (!ViewpointPlaced) return;
    try {
        SaveViewpoint();
    } catch (const EFCreateError&) {
        // The first failure keeps the window open and says why. Asked again
        // and refused again, for whatever reason, the user means to go: close
        // without the save, the old file as it was, so that nothing can shut
        // the user in.
        if (LastSaveFailed) return;
        LastSaveFailed = true;
        throw;
    }
    LastSaveFailed = false;
}
