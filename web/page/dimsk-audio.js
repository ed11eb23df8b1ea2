// The page's sound output: plays the stereo 16-bit chunks the page posts, in order, and reports
// how many samples it has played and at which context time the next one will be heard. A queue
// that runs dry plays silence and counts nothing, so the music's clock waits with it.
class DimskFeed extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.head = 0;  // stereo samples of queue[0] already played
    this.played = 0;
    this.sinceReport = 0;
    this.peak = 0;
    this.port.onmessage = (event) => this.queue.push(event.data);
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const n = left.length;
    let i = 0;
    while (i < n && this.queue.length > 0) {
      const chunk = this.queue[0];
      const take = Math.min(n - i, chunk.length / 2 - this.head);
      for (let f = 0; f < take; ++f) {
        const l = chunk[2 * (this.head + f)] / 32768;
        const r = chunk[2 * (this.head + f) + 1] / 32768;
        left[i + f] = l;
        right[i + f] = r;
        this.peak = Math.max(this.peak, Math.abs(l), Math.abs(r));
      }
      i += take;
      this.head += take;
      this.played += take;
      if (this.head * 2 >= chunk.length) {
        this.queue.shift();
        this.head = 0;
      }
    }
    this.sinceReport += n;
    if (this.sinceReport >= 1024) {
      this.sinceReport = 0;
      this.port.postMessage({ played: this.played, time: currentTime + n / sampleRate,
                              peak: this.peak });
      this.peak = 0;
    }
    return true;
  }
}

registerProcessor('dimsk-feed', DimskFeed);
