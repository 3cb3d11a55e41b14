// Locale: the conventions of the text forms of values, the current locale and the copies the
// converting units keep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Conventions of the text forms of numbers, dates, times, intervals and money.
//
// The value model reads them through one process-wide current Locale. Nothing in the server sets
// one, so every conversion uses the built-in conventions, which are those of the "C" locale:
// "." as decimal mark and no thousands separator, dates "MM/dd/yy" month first with "/", times
// with ":" on a 24-hour clock, "AM"/"PM", and a time zone of zero offset.

// A NUL-terminated text of at most N characters with its length.
template <size_t N>
struct LocaleText {
  char text[N + 1] = {};
  uint16_t length = 0;

  constexpr LocaleText() = default;
  constexpr LocaleText(std::string_view s) { assign(s); }
  // Longer texts are cut to N characters.
  constexpr void assign(std::string_view s) {
    length = static_cast<uint16_t>(s.size() < N ? s.size() : N);
    for (uint16_t i = 0; i < length; ++i) text[i] = s[i];
    text[length] = '\0';
  }
  constexpr std::string_view view() const { return {text, length}; }
  constexpr bool empty() const { return length == 0; }
};

// Date order codes.
enum DateOrder : uint16_t {
  kDayMonthYear = 0,
  kDayYearMonth = 1,
  kMonthDayYear = 2,
  kMonthYearDay = 3,
  kYearDayMonth = 4,
  kYearMonthDay = 5,
};

struct DateConventions {
  LocaleText<17> shortDatePicture{"MM/dd/yy"};
  LocaleText<5> dateSeparator{"/"};
  uint16_t dateOrder = kMonthDayYear;
  uint16_t dayLeadingZero = 1;
  uint16_t monthLeadingZero = 1;
  uint16_t fourDigitYear = 0;
};

struct TimeConventions {
  uint16_t use24Hour = 1;
  LocaleText<5> timeSeparator{":"};
  LocaleText<7> amDesignator{"AM"};
  LocaleText<7> pmDesignator{"PM"};
  uint16_t timeLeadingZero = 1;
};

struct NumberConventions {
  LocaleText<5> thousandsSeparator;
  LocaleText<5> decimalMark{"."};
  uint16_t grouping = 0;
  uint16_t leadingZero = 0;
};

struct CurrencyConventions {
  LocaleText<9> currencySymbol;
  uint16_t currencyFormat = 0;
  uint16_t currencyDigits = 2;
  uint16_t negativeCurrencyFormat = 0;
  LocaleText<5> positiveSign;
  LocaleText<5> negativeSign;
  NumberConventions number;
};

// The built-in group of a unit without locale conventions has mode -1 and zero offsets.
struct TimeZoneConventions {
  int16_t timeZoneMode = -1;
  int32_t timeZoneSeconds = 0;
  int16_t timeZoneHours = 0;
  int16_t timeZoneMinutes = 0;
  int16_t daylight = 0;
  LocaleText<7> standardZoneName;
  LocaleText<7> zoneName;
};

// One set of conventions. A default record is not loaded; building it gives the "C" values
// (the only locale this server knows) with the process time zone.
class Locale {
 public:
  Locale() = default;
  virtual ~Locale() = default;

  // Result codes of the group getters.
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kNullDestination = 13;

  // Copy one group into `out`, building the record first when it is not loaded.
  int32_t getDateConventions(DateConventions* out);
  int32_t getTimeConventions(TimeConventions* out);
  int32_t getNumberConventions(NumberConventions* out);
  int32_t getCurrencyConventions(CurrencyConventions* out);
  int32_t getTimeZone(TimeZoneConventions* out);

  // The "C" values.
  void setC();

  uint16_t loaded = 0;
  int32_t number = -1;
  std::string name;
  DateConventions date;
  TimeConventions time;
  CurrencyConventions currency;  // holds the number group too
  TimeZoneConventions zone;

 private:
  void build();
};

// The process-wide current locale; null (the built-in conventions) unless set.
Locale* currentLocale();
// Deletes the previous current locale and keeps `locale` (which may be null).
void setCurrentLocale(Locale* locale);

// Groups a converting unit copies out of the current locale.
enum ConventionGroup : uint8_t {
  kDateGroup = 1,
  kTimeGroup = 2,
  kNumberGroup = 4,
  kCurrencyGroup = 8,
  kTimeZoneGroup = 16,
};

// A converting unit's own copy of the groups it uses, with the locale they came from. Each unit
// (numbers, text conversions, decimals, money, date-times, intervals) holds one and refreshes it
// before each conversion that uses conventions.
class UnitConventions {
 public:
  explicit constexpr UnitConventions(uint8_t groups) : groups_(groups) {}

  // Copies the groups from the current locale when it is set and differs from the one the copies
  // came from. When a copy fails the unit forgets the locale and uses the built-in values.
  void refresh();
  // True while the copies came from a current locale (never, unless a locale is set).
  bool holdsLocale() const { return source_ != nullptr; }

  const DateConventions& date() const { return date_; }
  const TimeConventions& time() const { return time_; }
  const NumberConventions& number() const { return number_; }
  const CurrencyConventions& currency() const { return currency_; }
  const TimeZoneConventions& zone() const { return zone_; }

 private:
  uint8_t groups_;
  const Locale* source_ = nullptr;
  DateConventions date_;
  TimeConventions time_;
  NumberConventions number_;
  CurrencyConventions currency_;
  TimeZoneConventions zone_;
};

// True for a null format or "local": the formats that follow the locale conventions.
bool isLocalFormat(const char* fmt);

// interface complete
