/*
 * Builds the table of every drawn picture, registers each one by name with the window library, and
 * provides the typed wrappers that load a picture back by that name. imageResources keeps a
 * function-local static list. registerImageResources walks that list once under std::call_once and
 * wraps each drawing function in a loader that suits its kind, so nothing is drawn until the
 * window library calls the loader. A namespace-scope initializer runs the registration during
 * static initialisation. Each wrapper constructor also calls it before loading, so a wrapper built
 * from another file's static initialiser still finds its name registered.
 */
#include "resources/icons/icons.h"

#include <mutex>

#include "platform/window/images.h"
#include "resources/icons/drawings.h"

namespace tp {

// The list is a function-local static, so it is built on the first call and the same reference is
// returned after that. Each name must match a class name in icons.h, because those classes pass
// their own name (#NAME) to the loaders.
const std::vector<ImageResource>& imageResources() {
    using K = ImageKind;
    using namespace icons;
    // Most entries share these two square sizes; other sizes are written out per entry.
    const QSize s16(16, 16), s32(32, 32);
    // In name order, as the program file lists them; the application icon comes first.
    static const std::vector<ImageResource> list = {
        {"AAAICON", K::Icon, s32, 8, drawAAAICON},
        {"ABOUT_LOGO", K::Bitmap, QSize(320, 44), 24, drawABOUT_LOGO},
        {"AIRPLANEICON", K::Icon, s32, 4, drawAIRPLANEICON},
        {"CURDRAGMOVE", K::Pointer, s32, 1, drawCURDRAGMOVE},
        {"DETECTIVEICON", K::Icon, s32, 8, drawDETECTIVEICON},
        {"DISTURBICON", K::Icon, s32, 4, drawDISTURBICON},
        {"DOCTOR1", K::Icon, s32, 4, drawDOCTOR1},
        {"EXPLORERTOOLBAR", K::Bitmap, QSize(112, 16), 4, drawEXPLORERTOOLBAR},
        {"FASTFIND", K::Bitmap, QSize(46, 20), 4, drawFASTFIND},
        {"FOLDERGROUPICON", K::Icon, s16, 4, drawFOLDERGROUPICON},
        {"FOLDERICON", K::Icon, s16, 4, drawFOLDERICON},
        {"GOLFICON", K::Icon, s32, 4, drawGOLFICON},
        {"HELICOPTERICON", K::Icon, s32, 4, drawHELICOPTERICON},
        {"ICONANCHOR", K::Icon, s32, 4, drawICONANCHOR},
        {"ICONARCH", K::Icon, s32, 4, drawICONARCH},
        {"ICONBRUSH", K::Icon, s32, 4, drawICONBRUSH},
        {"ICONFILES", K::Icon, s32, 4, drawICONFILES},
        {"ICONFLAG", K::Icon, s32, 4, drawICONFLAG},
        {"ICONHAPPY", K::Icon, s32, 4, drawICONHAPPY},
        {"ICONLOCK", K::Icon, s32, 4, drawICONLOCK},
        {"ICONMONEY", K::Icon, s32, 4, drawICONMONEY},
        {"ICONRESTROOM", K::Icon, s32, 4, drawICONRESTROOM},
        {"ICONSCALES", K::Icon, s32, 4, drawICONSCALES},
        {"ICORESOURCE", K::Icon, s16, 4, drawICORESOURCE},
        {"INICON", K::Icon, s32, 4, drawINICON},
        {"LOGIN_LOGO", K::Bitmap, QSize(320, 44), 24, drawLOGIN_LOGO},
        {"LUNCHICON", K::Icon, s32, 4, drawLUNCHICON},
        {"MAGNIFY", K::Bitmap, s32, 4, drawMAGNIFY},
        {"MEETING2", K::Icon, s32, 4, drawMEETING2},
        {"MEETINGICON", K::Icon, s32, 4, drawMEETINGICON},
        {"MESSAGEICON", K::Icon, s32, 4, drawMESSAGEICON},
        {"NOMSGICON", K::Icon, s32, 4, drawNOMSGICON},
        {"OPENFOLDERICON", K::Icon, s16, 4, drawOPENFOLDERICON},
        {"OUTICON", K::Icon, s32, 4, drawOUTICON},
        {"PAGERICON", K::Icon, s32, 4, drawPAGERICON},
        {"PHONEMSGICON", K::Icon, s16, 4, drawPHONEMSGICON},
        {"PRINTBMP", K::Bitmap, s16, 4, drawPRINTBMP},
        {"RESOURCEICON", K::Icon, s16, 4, drawRESOURCEICON},
        {"SATELITEICON", K::Icon, s32, 4, drawSATELITEICON},
        {"SMALL_IN_ICON", K::Icon, s16, 4, drawSMALL_IN_ICON},
        {"SMALL_OUT_ICON", K::Icon, s16, 4, drawSMALL_OUT_ICON},
        {"STARTUPRIBBON", K::Bitmap, QSize(128, 32), 8, drawSTARTUPRIBBON},
        {"TANKICON", K::Icon, s32, 4, drawTANKICON},
        {"TBCOLOR", K::Bitmap, QSize(352, 16), 4, drawTBCOLOR},
        {"TBGRAY", K::Bitmap, QSize(304, 16), 8, drawTBGRAY},
        {"TOILETICON", K::Icon, s32, 4, drawTOILETICON},
        {"TRASHCAN", K::Icon, s16, 4, drawTRASHCAN},
        {"TRUCKICON", K::Icon, s32, 4, drawTRUCKICON},
        {"UNKNOWNICON", K::Icon, s32, 4, drawUNKNOWNICON},
        {"URGENTICON", K::Icon, s16, 4, drawURGENTICON},
        {"VACATIONICON", K::Icon, s32, 4, drawVACATIONICON},
        {"WORKATHOME", K::Icon, s32, 4, drawWORKATHOME},
        {"XPCLOCK", K::Icon, s16, 8, drawXPCLOCK},
        {"XPGROUP", K::Icon, s16, 4, drawXPGROUP},
        {"XPQUESTION", K::Icon, s32, 8, drawXPQUESTION},
        {"XPUSER", K::Icon, s16, 8, drawXPUSER},
        {"XPUSERS", K::Icon, s16, 8, drawXPUSERS},
    };
    return list;
}

// std::call_once runs the loop exactly once however often, and from however many threads, this is
// called. Concurrent callers wait until the first call finishes, so no constructor loads before
// registration is complete.
void registerImageResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const ImageResource& r : imageResources()) {
            // Only the function pointer is captured, so each loader carries nothing but its
            // drawing function and draws the picture afresh each time it is invoked.
            auto draw = r.draw;
            switch (r.kind) {
            case ImageKind::Icon:
                // An icon becomes a QIcon holding a single pixmap, which is why ResourceIcon::size
                // reports one size.
                window::registerIcon(r.name, [draw] { return QIcon(QPixmap::fromImage(draw())); });
                break;
            case ImageKind::Bitmap:
                window::registerBitmap(r.name, [draw] { return QPixmap::fromImage(draw()); });
                break;
            case ImageKind::Pointer:
                // The pointer's hot spot is its top-left pixel, (0, 0).
                window::registerPointer(r.name, [draw] { return QCursor(QPixmap::fromImage(draw()), 0, 0); });
                break;
            }
        }
    });
}

namespace {
// Loaders only draw when asked, so registering before the application object exists is safe.
const bool registeredAtStart = (registerImageResources(), true);
} // namespace

// The name is converted from Latin-1. Registration comes first (it does nothing after the first
// call), then the window library is asked for the icon.
ResourceIcon::ResourceIcon(const char* name) : name_(QString::fromLatin1(name)) {
    registerImageResources();
    icon_ = window::loadIcon(name_);
}

// availableSizes lists the sizes of the pixmaps inside the icon; with the single pixmap registered
// above, INICON gives 32x32. An icon that failed to load has an empty list, and the result is then
// an invalid QSize.
QSize ResourceIcon::size() const {
    const QList<QSize> sizes = icon_.availableSizes();
    return sizes.isEmpty() ? QSize() : sizes.front();
}

// Registers first, then loads by name, exactly as ResourceIcon does.
ResourceBitmap::ResourceBitmap(const char* name) : name_(QString::fromLatin1(name)) {
    registerImageResources();
    pixmap_ = window::loadBitmap(name_);
}

// The same register-then-load order, producing a QCursor.
ResourcePointer::ResourcePointer(const char* name) : name_(QString::fromLatin1(name)) {
    registerImageResources();
    cursor_ = window::loadPointer(name_);
}

} // namespace tp
