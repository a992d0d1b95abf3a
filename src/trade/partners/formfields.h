#pragma once

class QComboBox;
class QPlainTextEdit;

/// What the address, delivery and contact forms do alike with their inputs. The city,
/// country and delivery-type combo boxes show a name but stand for the row's id, which
/// their models hold in column 0 under the display role.
namespace FormFields {
/// Makes the first row whose id is `id` current; false, with the current row kept, when
/// no row has it.
bool selectId(QComboBox *combo, int id);
/// The id of the current row; 0 when no row is current.
int currentId(const QComboBox *combo);
/// Puts the city and the country lists into their combo boxes, showing the names; each
/// then stands on its first row, the lowest id. The city list is never narrowed to the
/// chosen country.
void showPlaces(QComboBox *city, QComboBox *country);
/// Fixes the height of an address box to three lines of its document's default font.
void fitThreeLines(QPlainTextEdit *box);
} // namespace FormFields
