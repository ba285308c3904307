// Installs the functions into the global object `g` of one engine. A module
// whose byte code is compiled when the program is built; every engine links
// it and runs this once.
export function install(g) {
  'use strict';

  var MONTHS = ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September',
                'Oktober', 'November', 'Dezember'];
  var MONTHS_SHORT = ['Jan', 'Feb', 'Mär', 'Apr', 'Mai', 'Jun', 'Jul', 'Aug', 'Sep', 'Okt', 'Nov', 'Dez'];
  var DAYS = ['Sonntag', 'Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag'];
  var DAYS_SHORT = ['So', 'Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa'];
  // What a typed date may call a month: German and English, full or short.
  var MONTH_WORDS = [
    ['januar', 'january', 'jänner', 'jan', 'jän'], ['februar', 'february', 'feb'],
    ['märz', 'maerz', 'march', 'mär', 'mrz', 'mar'], ['april', 'apr'], ['mai', 'may'],
    ['juni', 'june', 'jun'], ['juli', 'july', 'jul'], ['august', 'aug'],
    ['september', 'sept', 'sep'], ['oktober', 'october', 'okt', 'oct'], ['november', 'nov'],
    ['dezember', 'december', 'dez', 'dec']];
  // Grouping and decimal character of each separator style.
  var SEPS = [[',', '.'], ['', '.'], ['.', ','], ['', ','], ["'", '.']];
  var DATE_FORMATS = ['m/d', 'm/d/yy', 'mm/dd/yy', 'mm/yy', 'd-mmm', 'd-mmm-yy', 'dd-mmm-yy', 'yy-mm-dd',
                      'mmm-yy', 'mmmm-yy', 'mmm d, yyyy', 'mmmm d, yyyy', 'm/d/yy h:MM tt', 'm/d/yy HH:MM'];
  var TIME_FORMATS = ['HH:MM', 'h:MM tt', 'HH:MM:ss', 'h:MM:ss tt'];
  var PRINTD_FORMATS = ['D:yyyymmddHHMMss', 'yyyy.mm.dd HH:MM:ss', 'm/d/yy h:MM:ss tt'];
  var LETTER = /[A-Za-zÄÖÜäöüßÀ-ÿ]/;
  // Typed dates and texts longer than this are refused before any parsing.
  var MAX_DATE_TEXT = 200;

  function seps(style) {
    var s = Math.floor(Number(style));
    return SEPS[s >= 0 && s <= 4 ? s : 0];
  }
  function esc(c) { return c.replace(/[\\^$.*+?()[\]{}|\-]/g, '\\$&'); }
  function text(v) { return v === null || v === undefined ? '' : String(v); }
  function decimals(n) {
    n = Math.floor(Number(n));
    return n > 0 ? Math.min(n, 20) : 0;
  }
  function pad(n, w) {
    var s = String(n);
    while (s.length < w) s = '0' + s;
    return s;
  }

  // Digits of a non-negative finite number with grouping and decimal
  // character of the style.
  function formatUnsigned(n, nDec, sepStyle) {
    var sp = seps(sepStyle), s = n.toFixed(decimals(nDec));
    if (s.indexOf('e') >= 0) return s;
    var dot = s.indexOf('.'), whole = dot < 0 ? s : s.substring(0, dot), frac = dot < 0 ? '' : s.substring(dot + 1);
    if (sp[0] && whole.length > 3) {
      var out = '', first = whole.length % 3 || 3;
      out = whole.substring(0, first);
      for (var i = first; i < whole.length; i += 3) out += sp[0] + whole.substring(i, i + 3);
      whole = out;
    }
    return frac ? whole + sp[1] + frac : whole;
  }

  function AFMakeNumber(v) {
    if (typeof v === 'number') return isFinite(v) ? v : null;
    var s = text(v).trim();
    if (s === '' || s.length > 400) return null;
    s = s.replace(',', '.');
    if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(s)) return null;
    var n = Number(s);
    return isFinite(n) ? n : null;
  }

  // A typed number in the notation of `sepStyle`, as plain digits with a
  // point ("1.234,5" in style 2 gives "1234.5"); null when it is none.
  function normalisedNumber(v, sepStyle) {
    if (typeof v === 'number') return isFinite(v) ? String(v) : null;
    var s = text(v).trim(), sp = seps(sepStyle);
    if (s === '' || s.length > 400) return null;
    var sign = '';
    if (s.charAt(0) === '-' || s.charAt(0) === '+') { sign = s.charAt(0) === '-' ? '-' : ''; s = s.substring(1); }
    // The editor shows the stored value ("1234.5"): a single point that is
    // no grouping in a comma notation is that value's decimal point.
    var storedForm = sp[1] === ',' && s.indexOf(',') < 0 && /^\d*\.\d+$/.test(s)
        && !/^\d{1,3}\.\d{3}$/.test(s);
    if (sp[0] && s.indexOf(sp[0]) >= 0 && !storedForm) {
      var grouped = new RegExp('^\\d{1,3}(' + esc(sp[0]) + '\\d{3})+(' + esc(sp[1]) + '\\d*)?$');
      if (!grouped.test(s)) return null;
      s = s.split(sp[0]).join('');
    }
    if (sp[1] === ',' && !storedForm) {
      if (s.indexOf('.') >= 0) return null;
      s = s.replace(',', '.');
    }
    if (!/^(\d+\.?\d*|\.\d+)$/.test(s)) return null;
    if (!isFinite(Number(s))) return null;
    if (s.charAt(0) === '.') s = '0' + s;
    return sign + s;
  }

  // The number a format action shows: stored values are plain ("1234.5");
  // a value in the form's own notation is read too.
  function numberOf(v, sepStyle) {
    var n = AFMakeNumber(v);
    if (n !== null) return n;
    var s = normalisedNumber(v, sepStyle);
    return s === null ? null : Number(s);
  }

  function fieldName() {
    var t = g.event && g.event.target;
    try { return t && t.name ? String(t.name) : ''; } catch (e) { return ''; }
  }
  function complain(message) { g.app.alert(message, 0); }
  function formatMismatch() {
    complain('Der eingegebene Wert entspricht nicht dem Format des Feldes [ ' + fieldName() + ' ].');
  }

  function AFMergeChange(ev) {
    ev = ev || g.event;
    var v = text(ev.value);
    if (ev.willCommit) return v;
    var s = Number(ev.selStart), e = Number(ev.selEnd);
    if (!(s >= 0)) s = v.length;
    if (!(e >= s)) e = s;
    return v.substring(0, Math.min(s, v.length)) + text(ev.change) + v.substring(Math.min(e, v.length));
  }

  function AFExtractNums(str) {
    var s = text(str);
    if (s.charAt(0) === '.' || s.charAt(0) === ',') s = '0' + s;
    return s.match(/\d+/g);
  }

  function setTextColor(c) {
    var t = g.event && g.event.target;
    try { if (t && t.textColor !== undefined) t.textColor = c; } catch (e) { /* not a field */ }
  }

  function AFNumber_Format(nDec, sepStyle, negStyle, currStyle, strCurrency, bCurrencyPrepend) {
    var ev = g.event, v = ev.value;
    if (text(v).trim() === '') { ev.value = ''; return; }
    var n = numberOf(v, sepStyle);
    if (n === null) return;
    var body = formatUnsigned(Math.abs(n), nDec, sepStyle);
    var negative = n < 0 && /[1-9]/.test(body);
    var currency = text(strCurrency);
    var shown = bCurrencyPrepend ? currency + body : body + currency;
    var neg = Math.floor(Number(negStyle)) || 0;
    if (negative && (neg === 2 || neg === 3)) shown = '(' + shown + ')';
    else if (negative && neg !== 1) shown = '-' + shown;
    if (neg === 1 || neg === 3) setTextColor(negative ? g.color.red : g.color.black);
    ev.value = shown;
  }

  function AFNumber_Keystroke(nDec, sepStyle) {
    var ev = g.event;
    if (ev.willCommit) {
      if (text(ev.value).trim() === '') return;
      var plain = normalisedNumber(ev.value, sepStyle);
      if (plain === null) { formatMismatch(); ev.rc = false; return; }
      // The text as typed stays where every reader of numbers takes it for
      // the same number ("3,75", "+3.75"); grouped digits ("1.234,5") would
      // read as another number in a calculation, so those are stored plain.
      if (AFMakeNumber(ev.value) !== Number(plain)) ev.value = plain;
      return;
    }
    var sp = seps(sepStyle), proposed = AFMergeChange(ev);
    var partial = new RegExp('^[+-]?[0-9' + (sp[0] ? esc(sp[0]) : '') + ']*(' + esc(sp[1]) + '[0-9]*)?$');
    if (!partial.test(proposed)) ev.rc = false;
  }

  function AFPercent_Format(nDec, sepStyle, bPercentPrepend) {
    var ev = g.event;
    if (text(ev.value).trim() === '') { ev.value = ''; return; }
    var n = numberOf(ev.value, sepStyle);
    if (n === null) return;
    var body = formatUnsigned(Math.abs(n * 100), nDec, sepStyle);
    var shown = bPercentPrepend ? '%' + body : body + '%';
    ev.value = (n < 0 && /[1-9]/.test(body) ? '-' : '') + shown;
  }

  function AFPercent_Keystroke(nDec, sepStyle) { AFNumber_Keystroke(nDec, sepStyle); }

  // ------------------------------------------------------------ dates

  function monthOfWord(w) {
    w = w.toLowerCase();
    var i, j;
    for (i = 0; i < 12; ++i)
      for (j = 0; j < MONTH_WORDS[i].length; ++j) if (MONTH_WORDS[i][j] === w) return i;
    if (w.length >= 3)
      for (i = 0; i < 12; ++i) if (MONTH_WORDS[i][0].indexOf(w) === 0 || MONTH_WORDS[i][1].indexOf(w) === 0) return i;
    return -1;
  }
  // The letters of a date format without escaped characters and literal text.
  function formatLetters(cFormat) {
    return text(cFormat).replace(/\\./g, '');
  }
  // Day, month and year in the order a format names them, with the width of
  // each numeric part ("dd.mm.yyyy": d 2, m 2, y 4), and the parts of a time
  // likewise (H, M, s). Weekday names ("ddd") are no day number; "M" is
  // minutes.
  function dateOrder(cFormat) {
    var f = formatLetters(cFormat), order = [], widths = {}, clock = [];
    for (var i = 0; i < f.length;) {
      var c = f.charAt(i), run = 1;
      while (f.charAt(i + run) === c) ++run;
      if ((c === 'd' && run <= 2) || c === 'm' || c === 'y') {
        if (order.indexOf(c) < 0) { order.push(c); widths[c] = c === 'y' ? (run >= 4 ? 4 : 2) : 2; }
      } else if (c === 'H' || c === 'h' || c === 'M' || c === 's') {
        var part = c === 'h' ? 'H' : c;
        if (clock.indexOf(part) < 0) clock.push(part);
      }
      i += run;
    }
    return { order: order, widths: widths, clock: clock, time: clock.length > 0 };
  }

  function daysIn(year, month) { return new Date(year, month, 0).getDate(); }

  // Reads a date (and time) typed for `cFormat`, as leniently as other
  // viewers do. Numbers go to day, month and year in the format's order; a
  // month may be given by name anywhere, and then a four-digit number is the
  // year wherever it stands; other words (ordinals, "of", weekdays) and
  // characters between and after the numbers say nothing; a missing year is
  // this year's; one run of digits is split by the format's widths; numbers
  // after the date are a time of day. Null when no such date exists.
  function parseDate(cString, cFormat) {
    var s = text(cString).trim();
    if (s === '' || s.length > MAX_DATE_TEXT) return null;
    var info = dateOrder(cFormat);
    if (info.order.length === 0 && !info.time) info = dateOrder('m/d/y');
    var tokens = s.match(/\d+|[A-Za-zÄÖÜäöüßÀ-ÿ]+/g) || [];
    var nums = [], month = -1, pm = null, i;
    for (i = 0; i < tokens.length; ++i) {
      var t = tokens[i];
      if (/^\d/.test(t)) { nums.push(t); continue; }
      var lower = t.toLowerCase();
      if (lower === 'am' || lower === 'a') { pm = false; continue; }
      if (lower === 'pm' || lower === 'p') { pm = true; continue; }
      var mo = monthOfWord(t);
      if (mo >= 0 && month < 0) month = mo;
    }
    var order = info.order.filter(function (c) { return !(c === 'm' && month >= 0); });
    if (nums.length === 1 && order.length > 1) {
      var total = 0;
      order.forEach(function (c) { total += info.widths[c]; });
      var parts = nums[0].length === total ? order
                : nums[0].length === total + 2 * info.clock.length ? order.concat(info.clock) : null;
      if (parts) {
        var at = 0, split = [];
        parts.forEach(function (c) {
          var w = info.widths[c] || 2;
          split.push(nums[0].substr(at, w));
          at += w;
        });
        nums = split;
      }
    }
    var yAt = order.indexOf('y');
    if (month >= 0 && yAt >= 0) {
      for (i = 0; i < Math.min(nums.length, order.length); ++i) {
        if (nums[i].length === 4 && i !== yAt) { nums.splice(yAt, 0, nums.splice(i, 1)[0]); break; }
      }
    }
    var now = new Date(), day = 1, mon = month >= 0 ? month + 1 : null, year = null, k = 0;
    for (i = 0; i < order.length; ++i) {
      var c = order[i];
      if (k >= nums.length) {
        if (c === 'y') continue;
        return null;
      }
      var v = nums[k++];
      if (v.length > 4) return null;
      if (c === 'd') day = Number(v);
      else if (c === 'm') mon = Number(v);
      else {
        year = Number(v);
        if (v.length <= 2) year += year < 50 ? 2000 : 1900;
      }
    }
    if (year === null) year = now.getFullYear();
    if (info.order.indexOf('m') < 0 && mon === null) mon = now.getMonth() + 1;
    if (info.order.indexOf('d') < 0 && info.order.length === 0) day = now.getDate();
    var hour = 0, minute = 0, second = 0;
    var rest = nums.slice(k);
    if (rest.length > 0) {
      if (rest.length > 3) return null;
      hour = Number(rest[0]);
      minute = rest.length > 1 ? Number(rest[1]) : 0;
      second = rest.length > 2 ? Number(rest[2]) : 0;
    }
    hour = withMeridiem(hour, pm);
    if (mon === null || mon < 1 || mon > 12 || day < 1 || day > daysIn(year, mon)) return null;
    if (hour > 23 || minute > 59 || second > 59) return null;
    var d = new Date(2000, 0, 1, hour, minute, second);
    d.setFullYear(year, mon - 1, day);
    return d;
  }

  // An hour with "am" or "pm" after it; an hour that is already one of the
  // 24-hour clock ("21:15:00 pm", "0:30 am") stays as it is.
  function withMeridiem(hour, pm) {
    if (pm === null || hour < 1 || hour > 12) return hour;
    return (hour % 12) + (pm ? 12 : 0);
  }

  // Reads a time of day ("14:30", "2:30 pm", "14.30.15"); today's date.
  function parseTime(cString) {
    var s = text(cString).trim();
    if (s === '' || s.length > MAX_DATE_TEXT) return null;
    var tokens = s.match(/\d+|[A-Za-z]+|[^\s\d A-Za-z]/g) || [];
    var nums = [], pm = null;
    for (var i = 0; i < tokens.length; ++i) {
      var t = tokens[i], lower = t.toLowerCase();
      if (/^\d+$/.test(t)) { if (t.length > 2) return null; nums.push(Number(t)); }
      else if (lower === 'am' || lower === 'a') pm = false;
      else if (lower === 'pm' || lower === 'p') pm = true;
      else if (!/^[:.\s]$/.test(t)) return null;
    }
    if (nums.length < 1 || nums.length > 3) return null;
    var hour = nums[0], minute = nums.length > 1 ? nums[1] : 0, second = nums.length > 2 ? nums[2] : 0;
    hour = withMeridiem(hour, pm);
    if (hour > 23 || minute > 59 || second > 59) return null;
    var d = new Date();
    d.setHours(hour, minute, second, 0);
    return d;
  }

  var DATE_TOKENS = ['yyyy', 'yy', 'mmmm', 'mmm', 'mm', 'm', 'dddd', 'ddd', 'dd', 'd', 'HH', 'H', 'hh', 'h',
                     'MM', 'M', 'ss', 's', 'tt', 't'];
  function printd(cFormat, oDate) {
    if (typeof cFormat === 'number') cFormat = PRINTD_FORMATS[cFormat];
    if (cFormat === undefined || !(oDate instanceof Date) || isNaN(oDate.getTime())) return null;
    var f = text(cFormat), out = '', d = oDate;
    var h12 = d.getHours() % 12 || 12;
    for (var i = 0; i < f.length;) {
      var c = f.charAt(i);
      if (c === '\\') { out += f.charAt(i + 1); i += 2; continue; }
      var tok = null;
      for (var j = 0; j < DATE_TOKENS.length; ++j)
        if (f.substr(i, DATE_TOKENS[j].length) === DATE_TOKENS[j]) { tok = DATE_TOKENS[j]; break; }
      if (tok === null) { out += c; ++i; continue; }
      i += tok.length;
      switch (tok) {
      case 'yyyy': out += pad(d.getFullYear(), 4); break;
      case 'yy': out += pad(d.getFullYear() % 100, 2); break;
      case 'mmmm': out += MONTHS[d.getMonth()]; break;
      case 'mmm': out += MONTHS_SHORT[d.getMonth()]; break;
      case 'mm': out += pad(d.getMonth() + 1, 2); break;
      case 'm': out += (d.getMonth() + 1); break;
      case 'dddd': out += DAYS[d.getDay()]; break;
      case 'ddd': out += DAYS_SHORT[d.getDay()]; break;
      case 'dd': out += pad(d.getDate(), 2); break;
      case 'd': out += d.getDate(); break;
      case 'HH': out += pad(d.getHours(), 2); break;
      case 'H': out += d.getHours(); break;
      case 'hh': out += pad(h12, 2); break;
      case 'h': out += h12; break;
      case 'MM': out += pad(d.getMinutes(), 2); break;
      case 'M': out += d.getMinutes(); break;
      case 'ss': out += pad(d.getSeconds(), 2); break;
      case 's': out += d.getSeconds(); break;
      case 'tt': out += d.getHours() < 12 ? 'am' : 'pm'; break;
      case 't': out += d.getHours() < 12 ? 'a' : 'p'; break;
      }
    }
    return out;
  }

  function AFParseDateEx(cString, cOrder) { return parseDate(cString, cOrder); }

  function dateMismatch(cFormat) {
    complain('Ungültiges Datum oder ungültige Uhrzeit: Bitte prüfen Sie, ob es das Datum oder die Uhrzeit gibt. '
             + 'Das Feld [ ' + fieldName() + ' ] muss dem Format ' + cFormat + ' entsprechen.');
  }
  function dateKeystroke(cFormat, parse) {
    var ev = g.event;
    if (ev.willCommit) {
      if (text(ev.value).trim() === '') return;
      if (!parse(ev.value, cFormat)) { dateMismatch(cFormat); ev.rc = false; }
      return;
    }
    if (!/^[0-9A-Za-zÄÖÜäöüßÀ-ÿ .,:\/\-]*$/.test(text(ev.change))) ev.rc = false;
  }
  function dateFormat(cFormat, parse) {
    var ev = g.event;
    if (text(ev.value).trim() === '') return;
    var d = parse(ev.value, cFormat);
    if (d) ev.value = printd(cFormat, d);
  }

  function AFDate_FormatEx(cFormat) { dateFormat(text(cFormat), parseDate); }
  function AFDate_KeystrokeEx(cFormat) { dateKeystroke(text(cFormat), parseDate); }
  function AFDate_Format(pdf) { AFDate_FormatEx(DATE_FORMATS[Math.floor(Number(pdf))] || DATE_FORMATS[0]); }
  function AFDate_Keystroke(pdf) { AFDate_KeystrokeEx(DATE_FORMATS[Math.floor(Number(pdf))] || DATE_FORMATS[0]); }
  function AFTime_FormatEx(cFormat) { dateFormat(text(cFormat), parseTime); }
  function AFTime_KeystrokeEx(cFormat) { dateKeystroke(text(cFormat), parseTime); }
  function AFTime_Format(ptf) { AFTime_FormatEx(TIME_FORMATS[Math.floor(Number(ptf))] || TIME_FORMATS[0]); }
  function AFTime_Keystroke(ptf) { AFTime_KeystrokeEx(TIME_FORMATS[Math.floor(Number(ptf))] || TIME_FORMATS[0]); }

  // ------------------------------------------------------------ special formats

  function maskAccepts(m, c) {
    switch (m) {
    case '9': return /[0-9]/.test(c);
    case 'A': return LETTER.test(c);
    case 'O': return /[0-9]/.test(c) || LETTER.test(c);
    case 'X': return c >= ' ';
    }
    return false;
  }
  function isMaskClass(m) { return m === '9' || m === 'A' || m === 'O' || m === 'X'; }
  // The text as far as it fits the mask, literal characters of the mask
  // put in where the text leaves them out; null when it does not fit.
  function fitMask(value, mask) {
    var out = '', mi = 0;
    for (var i = 0; i < value.length; ++i) {
      var c = value.charAt(i);
      while (true) {
        if (mi >= mask.length) return null;
        var m = mask.charAt(mi);
        if (isMaskClass(m)) {
          if (!maskAccepts(m, c)) return null;
          out += c; ++mi; break;
        }
        out += m; ++mi;
        if (c === m) break;
      }
    }
    return out;
  }
  function AFSpecial_KeystrokeEx(cMask) {
    var ev = g.event, mask = text(cMask);
    if (ev.willCommit) {
      var v = text(ev.value);
      if (v === '') return;
      var fitted = fitMask(v, mask);
      if (fitted === null || fitted.length !== mask.length) { formatMismatch(); ev.rc = false; return; }
      ev.value = fitted;
      return;
    }
    var old = text(ev.value), s = Number(ev.selStart), e = Number(ev.selEnd);
    if (!(s >= 0)) s = old.length;
    if (!(e >= s)) e = s;
    var before = old.substring(0, s), after = old.substring(e);
    var proposed = AFMergeChange(ev), result = fitMask(proposed, mask);
    if (result === null) { ev.rc = false; return; }
    if (result === proposed) return;
    // Literal characters of the mask the user did not type go in with the change.
    if (result.indexOf(before) !== 0 || result.length - after.length < before.length
        || result.substring(result.length - after.length) !== after) { ev.rc = false; return; }
    ev.change = result.substring(before.length, result.length - after.length);
  }

  var SPECIAL_DIGITS = [[5], [9], [7, 10], [9]];
  function AFSpecial_Format(psf) {
    var ev = g.event, v = text(ev.value);
    if (v === '') return;
    var kind = Math.floor(Number(psf)), mask;
    if (kind === 0) mask = '99999';
    else if (kind === 1) mask = '99999-9999';
    else if (kind === 2) mask = v.replace(/\D/g, '').length >= 10 ? '(999) 999-9999' : '999-9999';
    else if (kind === 3) mask = '999-99-9999';
    else return;
    ev.value = printx(mask, v);
  }
  function AFSpecial_Keystroke(psf) {
    var ev = g.event, kind = Math.floor(Number(psf));
    var counts = SPECIAL_DIGITS[kind];
    if (!counts) return;
    var v = ev.willCommit ? text(ev.value) : AFMergeChange(ev);
    if (!/^[0-9 ()\-.]*$/.test(v)) { if (ev.willCommit) formatMismatch(); ev.rc = false; return; }
    var digits = v.replace(/\D/g, '').length;
    if (ev.willCommit) {
      if (v !== '' && counts.indexOf(digits) < 0) { formatMismatch(); ev.rc = false; }
      return;
    }
    if (digits > counts[counts.length - 1]) ev.rc = false;
  }

  // ------------------------------------------------------------ calculation and validation

  // Calls `visit` with each field a name stands for: the field itself, or
  // every terminal field of the group of that name.
  function eachFieldNamed(name, getField, visit) {
    var f = getField(name);
    if (f) { visit(f); return; }
    var prefix = name + '.', n = Number(g.numFields) || 0, nth = g.getNthFieldName;
    for (var i = 0; i < n; ++i) {
      var full = text(nth(i));
      if (full.indexOf(prefix) === 0) { var t = getField(full); if (t) visit(t); }
    }
  }

  function AFSimple_Calculate(cFunction, cFields) {
    var names = typeof cFields === 'string' ? cFields.split(',')
              : (cFields && typeof cFields.length === 'number' ? cFields : []);
    // One lookup of the document's function for all names (every lookup
    // through the document makes a new bound function), and nothing kept
    // per field: a sum over hundreds of fields runs on every change.
    var fn = text(cFunction).toUpperCase(), getField = g.getField;
    var count = 0, sum = 0, product = 1, min = Infinity, max = -Infinity;
    function visit(f) {
      var v = AFMakeNumber(f.value);
      if (v === null) v = 0;
      ++count; sum += v; product *= v;
      if (v < min) min = v;
      if (v > max) max = v;
    }
    for (var i = 0; i < names.length; ++i) {
      var n = text(names[i]).trim();
      if (n !== '') eachFieldNamed(n, getField, visit);
    }
    var r;
    if (count === 0) r = 0;
    else if (fn === 'PRD') r = product;
    else if (fn === 'MIN') r = min;
    else if (fn === 'MAX') r = max;
    else if (fn === 'AVG') r = sum / count;
    else r = sum;
    // Binary fractions add up to 0.30000000000000004; no form means that.
    if (isFinite(r)) r = Number(r.toPrecision(15));
    g.event.value = r;
  }

  function germanNumber(n) { return String(n).replace('.', ','); }
  function AFRange_Validate(bGreaterThan, nGreaterThan, bLessThan, nLessThan) {
    var ev = g.event;
    if (text(ev.value).trim() === '') return;
    var n = AFMakeNumber(ev.value);
    if (n === null) return;
    var message = '';
    if (bGreaterThan && bLessThan) {
      if (n < nGreaterThan || n > nLessThan)
        message = 'Ungültiger Wert: Der Wert muss größer als oder gleich ' + germanNumber(nGreaterThan)
                + ' und kleiner als oder gleich ' + germanNumber(nLessThan) + ' sein.';
    } else if (bGreaterThan) {
      if (n < nGreaterThan)
        message = 'Ungültiger Wert: Der Wert muss größer als oder gleich ' + germanNumber(nGreaterThan) + ' sein.';
    } else if (bLessThan) {
      if (n > nLessThan)
        message = 'Ungültiger Wert: Der Wert muss kleiner als oder gleich ' + germanNumber(nLessThan) + ' sein.';
    }
    if (message) { complain(message); ev.rc = false; }
  }

  // ------------------------------------------------------------ util and color

  function printfOne(flags, width, prec, conv, arg, sepStyle) {
    if (conv === 's') return text(arg);
    var n = Number(arg);
    if (!isFinite(n)) n = 0;
    var body, prefix = '';
    if (conv === 'x') {
      body = (Math.trunc(n) >>> 0).toString(16).toUpperCase();
      if (flags.indexOf('#') >= 0) prefix = '0x';
    }
    else if (conv === 'd') body = formatUnsigned(Math.abs(Math.trunc(n)), 0, sepStyle);
    else {
      body = formatUnsigned(Math.abs(n), prec === undefined ? 6 : Number(prec), sepStyle);
      if (flags.indexOf('#') >= 0 && Number(prec) === 0) body += seps(sepStyle)[1];
    }
    var sign = conv !== 'x' && n < 0 && /[1-9]/.test(body) ? '-'
             : flags.indexOf('+') >= 0 ? '+' : flags.indexOf(' ') >= 0 ? ' ' : '';
    if (conv === 'x') sign = '';
    var w = Math.min(Number(width) || 0, 1000);
    if (flags.indexOf('0') >= 0 && flags.indexOf('-') < 0)
      while (sign.length + prefix.length + body.length < w) body = '0' + body;
    return sign + prefix + body;
  }

  function printx(cFormat, cSource) {
    var f = text(cFormat), s = text(cSource), out = '', si = 0, mode = 0;
    function cased(c) { return mode === 1 ? c.toUpperCase() : mode === 2 ? c.toLowerCase() : c; }
    function take(test) {
      while (si < s.length && !test(s.charAt(si))) ++si;
      if (si < s.length) out += cased(s.charAt(si++));
    }
    for (var i = 0; i < f.length; ++i) {
      var c = f.charAt(i);
      if (c === '?') { if (si < s.length) out += cased(s.charAt(si++)); }
      else if (c === 'X') take(function (x) { return /[0-9]/.test(x) || LETTER.test(x); });
      else if (c === 'A') take(function (x) { return LETTER.test(x); });
      else if (c === '9') take(function (x) { return /[0-9]/.test(x); });
      else if (c === '*') { out += cased(s.substring(si)); si = s.length; }
      else if (c === '\\') { ++i; if (i < f.length) out += f.charAt(i); }
      else if (c === '>') mode = 1;
      else if (c === '<') mode = 2;
      else if (c === '=') mode = 0;
      else out += c;
    }
    return out;
  }

  var util = {
    printf: function (cFormat) {
      var args = arguments, next = 1;
      // Flags may stand before and after the separator style ("%+,0 8.3f").
      return text(cFormat).replace(/%([-+ 0#]*)(,[0-4])?([-+ 0#]*)(\d+)?(?:\.(\d+))?([dfsx%])/g,
        function (all, before, sep, after, width, prec, conv) {
          if (conv === '%') return '%';
          var flags = before + after;
          var s = printfOne(flags, width, prec, conv, args[next++], sep ? Number(sep.charAt(1)) : 1);
          var w = Math.min(Number(width) || 0, 1000), left = flags.indexOf('-') >= 0;
          while (s.length < w) s = left ? s + ' ' : ' ' + s;
          return s;
        });
    },
    printd: function (cFormat, oDate) { return printd(cFormat, oDate); },
    scand: function (cFormat, cDate) {
      if (typeof cFormat === 'number') cFormat = PRINTD_FORMATS[cFormat];
      if (cFormat === undefined) return null;
      var d = parseDate(cDate, cFormat);
      // A date without a time of day is taken at noon, as other viewers
      // do, so that it stays the same day in every time zone.
      if (d && !dateOrder(cFormat).time) d.setHours(12, 0, 0, 0);
      return d;
    },
    printx: function (cFormat, cSource) { return printx(cFormat, cSource); }
  };

  var color = {
    transparent: ['T'], black: ['G', 0], white: ['G', 1], red: ['RGB', 1, 0, 0], green: ['RGB', 0, 1, 0],
    blue: ['RGB', 0, 0, 1], cyan: ['CMYK', 1, 0, 0, 0], magenta: ['CMYK', 0, 1, 0, 0],
    yellow: ['CMYK', 0, 0, 1, 0], dkGray: ['G', 0.25], gray: ['G', 0.5], ltGray: ['G', 0.75],
    equal: function (a, b) {
      if (!a || !b || a.length !== b.length) return false;
      for (var i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
      return true;
    }
  };

  var exported = {
    AFMakeNumber: AFMakeNumber, AFExtractNums: AFExtractNums, AFMergeChange: AFMergeChange,
    AFNumber_Format: AFNumber_Format, AFNumber_Keystroke: AFNumber_Keystroke,
    AFPercent_Format: AFPercent_Format, AFPercent_Keystroke: AFPercent_Keystroke,
    AFDate_FormatEx: AFDate_FormatEx, AFDate_KeystrokeEx: AFDate_KeystrokeEx,
    AFDate_Format: AFDate_Format, AFDate_Keystroke: AFDate_Keystroke,
    AFTime_Format: AFTime_Format, AFTime_Keystroke: AFTime_Keystroke,
    AFTime_FormatEx: AFTime_FormatEx, AFTime_KeystrokeEx: AFTime_KeystrokeEx,
    AFParseDateEx: AFParseDateEx,
    AFSpecial_Format: AFSpecial_Format, AFSpecial_Keystroke: AFSpecial_Keystroke,
    AFSpecial_KeystrokeEx: AFSpecial_KeystrokeEx,
    AFSimple_Calculate: AFSimple_Calculate, AFRange_Validate: AFRange_Validate,
    util: util, color: color
  };
  Object.keys(exported).forEach(function (k) {
    Object.defineProperty(g, k, { value: exported[k], writable: true, configurable: true });
  });
}
