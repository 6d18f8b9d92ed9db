// Thinning of the page's older points, so that a long recording stays
// within the chart's budget. Each bucket of rows becomes three rows (its
// first, middle and last time); each channel keeps its lowest and highest
// value in the order they came, then the bucket's last value, or a gap when
// the bucket had a missing reading. A one-sample spike never vanishes and a
// gap never closes; the newest rows are kept as they came.
'use strict';

(function (global) {
  const ROWS_PER_BUCKET = 3;

  function thinBucket(x, series, start, end, out) {
    const mid = Math.floor((start + end - 1) / 2);
    out[0].push(x[start], x[mid], x[end - 1]);
    series.forEach((values, s) => {
      let low = -1;
      let high = -1;
      let missing = false;
      for (let i = start; i < end; ++i) {
        const v = values[i];
        if (v === null || v === undefined) {
          missing = true;
          continue;
        }
        if (low < 0 || v < values[low]) low = i;
        if (high < 0 || v > values[high]) high = i;
      }
      const column = out[s + 1];
      if (low < 0) {
        column.push(null, null, null);
        return;
      }
      column.push(values[Math.min(low, high)], values[Math.max(low, high)], missing ? null : values[end - 1]);
    });
  }

  // data: [x[], channel0[], ...] as uPlot takes it. Rows before the newest
  // `keepNewest` are thinned by buckets of `bucket` rows (more than three).
  function thinOlder(data, keepNewest, bucket) {
    const [x, ...series] = data;
    const older = Math.max(0, x.length - keepNewest);
    const out = data.map(() => []);
    const copy = (from, to) => {
      for (let i = from; i < to; ++i) data.forEach((column, c) => out[c].push(column[i]));
    };
    for (let start = 0; start < older; start += bucket) {
      const end = Math.min(start + bucket, older);
      if (end - start <= ROWS_PER_BUCKET) copy(start, end);
      else thinBucket(x, series, start, end, out);
    }
    copy(older, x.length);
    return out;
  }

  global.orphyThin = { thinOlder };
})(typeof window !== 'undefined' ? window : globalThis);
