// The marker store shared by the field tools (distance, area, surface capacity, area by radius,
// notes and tracks): 100 records and one scratch record that holds a click until it is
// confirmed. Markers in use are the leading run of records whose in-use flag is set.
//
// Texts are held as Unicode; their limits are counted in GBK bytes, the form a note file stores,
// so a name that fits the edit also fits the record and the file.
#pragma once

#include <QString>
#include <array>

namespace kv {

inline constexpr int kMarkerCapacity = 100;
inline constexpr int kScratchMarker = kMarkerCapacity; // index of the scratch record
inline constexpr int kNameBytes = 25;                  // note name ("Note index")
inline constexpr int kTextBytes = 255;                 // encoded note text
inline constexpr int kLinkBytes = 100;                 // file link
inline constexpr int kPositionChars = 7;               // each latitude/longitude text

// The six position texts of a marker, in store form: hemisphere letter and degrees ("N35"),
// minutes, seconds; latitude first.
enum PositionField { LatDegrees, LatMinutes, LatSeconds, LonDegrees, LonMinutes, LonSeconds };

struct Marker {
    long long X = 0, Y = 0; // layer pixel: (column - 1) x 60 + x in tile, likewise Y
    int layer = 0;
    QString name;                             // empty when unset
    QString text = QStringLiteral("NULL");    // encoded (see EncodeNoteText); "NULL" when unset
    QString picture = QStringLiteral("NULL"); // file link; "NULL" when unset
    std::array<QString, 6> position;
    bool inUse = false;
    // The second record a terminal double click stores: it repeats the marker before it and is
    // left out of a saved file.
    bool terminalCopy = false;

    int row() const { return int(Y / 60) + 1; }
    int column() const { return int(X / 60) + 1; }
};

// Pixel distance between two markers' layer positions, truncated.
int PixelGap(const Marker& a, const Marker& b);

class MarkerStore {
public:
    MarkerStore() { clear(); }

    // Number of markers: records in use from index 0 up to the first one not in use.
    int count() const;
    Marker& operator[](int i) { return records_[size_t(i)]; }
    const Marker& operator[](int i) const { return records_[size_t(i)]; }
    Marker& scratch() { return records_[kScratchMarker]; }

    // Empties all 100 records (and the scratch record).
    void clear();
    // Deletes record i: the records after it move down by one, the last becomes empty.
    void remove(int i);
    // First record not in use, or -1 when all 100 are.
    int firstFree() const;

private:
    std::array<Marker, kMarkerCapacity + 1> records_;
};

// Note text as stored: CR LF (and a lone CR or LF, as a multi-line edit gives them) becomes
// "++", TAB becomes "+".
QString EncodeNoteText(const QString& text);
// Shown again: "++" becomes CR LF, every other "+" a TAB.
QString DecodeNoteText(const QString& stored);

// GBK byte length, and the longest leading part that fits in `bytes` GBK bytes (a character is
// never split).
int GbkLength(const QString& text);
QString CutToGbk(const QString& text, int bytes);

} // namespace kv
