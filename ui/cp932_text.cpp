#include "ui/cp932_text.h"

#include <QStringDecoder>

namespace rr::ui {

namespace {

bool is_lead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool is_trail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

bool is_half_width_katakana(unsigned char b) {
    return b >= 0xA1 && b <= 0xDF;
}

}  // namespace

QString fromCp932(std::string_view bytes) {
    // The ASCII range is mapped here rather than by the converter, which follows an IBM
    // table for the control bytes (1A, 1C and 7F come out rotated) and turns undecodable
    // single bytes into U+001A. Only one character at a time goes through the converter.
    QStringDecoder decoder("windows-31j", QStringConverter::Flag::Stateless);
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    auto decode_one = [&](std::string_view character) {
        decoder.resetState();
        const QString c = decoder.decode(QByteArrayView(character.data(), character.size()));
        if (!decoder.isValid() || decoder.hasError() || c.isEmpty() ||
            c.contains(QChar::ReplacementCharacter)) {
            text += QChar::ReplacementCharacter;
        } else {
            text += c;
        }
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            text += QChar(b);
            ++i;
        } else if (is_half_width_katakana(b)) {
            decode_one(bytes.substr(i, 1));
            ++i;
        } else if (is_lead(b) && i + 1 < bytes.size() &&
                   is_trail(static_cast<unsigned char>(bytes[i + 1]))) {
            decode_one(bytes.substr(i, 2));
            i += 2;
        } else {
            text += QChar::ReplacementCharacter;
            ++i;
        }
    }
    return text;
}

}  // namespace rr::ui
