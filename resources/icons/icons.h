#pragma once
// The program's icons, bitmaps and pointers. Each has a class of its own name whose
// constructor loads it; every construction loads the picture anew. The pictures are drawn
// by the program itself and registered by name with the window library, so dialog layouts
// and image lists can also ask for them by name.
#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <vector>

namespace tp {

// An icon resource: one picture with a transparency mask.
class ResourceIcon {
public:
    explicit ResourceIcon(const char* name);
    virtual ~ResourceIcon() = default;
    const QString& name() const { return name_; }
    const QIcon& icon() const { return icon_; }
    operator const QIcon&() const { return icon_; }
    QSize size() const; // the one size the picture is drawn in

private:
    QString name_;
    QIcon icon_;
};

// A bitmap resource: an opaque picture; toolbar strips carry their mask colour as pixels.
class ResourceBitmap {
public:
    explicit ResourceBitmap(const char* name);
    virtual ~ResourceBitmap() = default;
    const QString& name() const { return name_; }
    const QPixmap& pixmap() const { return pixmap_; }
    operator const QPixmap&() const { return pixmap_; }
    QSize size() const { return pixmap_.size(); }

private:
    QString name_;
    QPixmap pixmap_;
};

// A mouse-pointer resource.
class ResourcePointer {
public:
    explicit ResourcePointer(const char* name);
    virtual ~ResourcePointer() = default;
    const QString& name() const { return name_; }
    const QCursor& cursor() const { return cursor_; }
    operator const QCursor&() const { return cursor_; }

private:
    QString name_;
    QCursor cursor_;
};

#define TP_RESOURCE_CLASS(NAME, BASE)                                                                        \
    class NAME : public BASE {                                                                               \
    public:                                                                                                  \
        NAME() : BASE(#NAME) {}                                                                              \
    };

// Application and window icons.
TP_RESOURCE_CLASS(AAAICON, ResourceIcon)
TP_RESOURCE_CLASS(DETECTIVEICON, ResourceIcon)
// Status icons, numbered 1 to 28 for status codes.
TP_RESOURCE_CLASS(INICON, ResourceIcon)
TP_RESOURCE_CLASS(OUTICON, ResourceIcon)
TP_RESOURCE_CLASS(MEETINGICON, ResourceIcon)
TP_RESOURCE_CLASS(DISTURBICON, ResourceIcon)
TP_RESOURCE_CLASS(VACATIONICON, ResourceIcon)
TP_RESOURCE_CLASS(LUNCHICON, ResourceIcon)
TP_RESOURCE_CLASS(UNKNOWNICON, ResourceIcon)
TP_RESOURCE_CLASS(DOCTOR1, ResourceIcon)
TP_RESOURCE_CLASS(MEETING2, ResourceIcon)
TP_RESOURCE_CLASS(WORKATHOME, ResourceIcon)
TP_RESOURCE_CLASS(GOLFICON, ResourceIcon)
TP_RESOURCE_CLASS(AIRPLANEICON, ResourceIcon)
TP_RESOURCE_CLASS(HELICOPTERICON, ResourceIcon)
TP_RESOURCE_CLASS(TANKICON, ResourceIcon)
TP_RESOURCE_CLASS(SATELITEICON, ResourceIcon)
TP_RESOURCE_CLASS(TRUCKICON, ResourceIcon)
TP_RESOURCE_CLASS(TOILETICON, ResourceIcon)
TP_RESOURCE_CLASS(PAGERICON, ResourceIcon)
TP_RESOURCE_CLASS(ICONANCHOR, ResourceIcon)
TP_RESOURCE_CLASS(ICONARCH, ResourceIcon)
TP_RESOURCE_CLASS(ICONBRUSH, ResourceIcon)
TP_RESOURCE_CLASS(ICONFILES, ResourceIcon)
TP_RESOURCE_CLASS(ICONFLAG, ResourceIcon)
TP_RESOURCE_CLASS(ICONHAPPY, ResourceIcon)
TP_RESOURCE_CLASS(ICONLOCK, ResourceIcon)
TP_RESOURCE_CLASS(ICONMONEY, ResourceIcon)
TP_RESOURCE_CLASS(ICONRESTROOM, ResourceIcon)
TP_RESOURCE_CLASS(ICONSCALES, ResourceIcon)
// Trees, lists, forms and buttons.
TP_RESOURCE_CLASS(FOLDERGROUPICON, ResourceIcon)
TP_RESOURCE_CLASS(FOLDERICON, ResourceIcon)
TP_RESOURCE_CLASS(OPENFOLDERICON, ResourceIcon)
TP_RESOURCE_CLASS(ICORESOURCE, ResourceIcon)
TP_RESOURCE_CLASS(RESOURCEICON, ResourceIcon)
TP_RESOURCE_CLASS(MESSAGEICON, ResourceIcon)
TP_RESOURCE_CLASS(NOMSGICON, ResourceIcon)
TP_RESOURCE_CLASS(PHONEMSGICON, ResourceIcon)
TP_RESOURCE_CLASS(URGENTICON, ResourceIcon)
TP_RESOURCE_CLASS(SMALL_IN_ICON, ResourceIcon)
TP_RESOURCE_CLASS(SMALL_OUT_ICON, ResourceIcon)
TP_RESOURCE_CLASS(TRASHCAN, ResourceIcon)
TP_RESOURCE_CLASS(XPCLOCK, ResourceIcon)
TP_RESOURCE_CLASS(XPGROUP, ResourceIcon)
TP_RESOURCE_CLASS(XPQUESTION, ResourceIcon)
TP_RESOURCE_CLASS(XPUSER, ResourceIcon)
TP_RESOURCE_CLASS(XPUSERS, ResourceIcon)
// Bitmaps.
TP_RESOURCE_CLASS(EXPLORERTOOLBAR, ResourceBitmap)
TP_RESOURCE_CLASS(FASTFIND, ResourceBitmap)
TP_RESOURCE_CLASS(MAGNIFY, ResourceBitmap)
TP_RESOURCE_CLASS(PRINTBMP, ResourceBitmap)
TP_RESOURCE_CLASS(STARTUPRIBBON, ResourceBitmap)
TP_RESOURCE_CLASS(TBCOLOR, ResourceBitmap)
TP_RESOURCE_CLASS(TBGRAY, ResourceBitmap)
// Pointers.
TP_RESOURCE_CLASS(CURDRAGMOVE, ResourcePointer)

#undef TP_RESOURCE_CLASS

enum class ImageKind { Icon, Bitmap, Pointer };

// Every picture the program carries: its name, kind, size and colour depth (bits per
// pixel; 1 for the monochrome pointer), and how to draw it.
struct ImageResource {
    const char* name;
    ImageKind kind;
    QSize size;
    int depth;
    QImage (*draw)();
};
const std::vector<ImageResource>& imageResources();

// Registers every picture by name with the window library. Runs by itself when the program
// starts; calling it again does nothing.
void registerImageResources();

} // namespace tp
