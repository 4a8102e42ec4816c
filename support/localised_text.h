// A text in the form that the user reads it, localised through QELLOCN and
// held in a plain memory block for the object's life. When no block can be
// had the text stays as the program gives it, so that nothing shown is lost.
#pragma once

class LocalisedText {
 public:
  // Through LocTextFind and LocTextLoad.
  static LocalisedText Found(const char* text);
  // As Found, for a text that is then formatted with the arguments of the
  // program's own text: a translation whose conversions (%d, %s, ...) differ
  // from the text's is not used, since those arguments would not fit it.
  static LocalisedText FoundFormat(const char* format);
  // Through LocTextLength and LocTextCopy.
  static LocalisedText Copied(const char* text);

  LocalisedText(const LocalisedText&) = delete;
  LocalisedText& operator=(const LocalisedText&) = delete;
  ~LocalisedText();

  const char* text() const { return block_ ? block_ : original_; }

 private:
  LocalisedText(const char* original, char* block) : original_(original), block_(block) {}
  // The localised form in a new block, or null when the text stays as it is.
  static char* FoundBlock(const char* text);

  const char* original_;
  char* block_;
};

// True when both formats take the same arguments: the same conversions, with
// the same length modifiers and '*' widths, in the same order.
bool SameConversions(const char* format, const char* other);
