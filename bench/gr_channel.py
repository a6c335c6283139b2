#!/usr/bin/python3
# The two-path HF channel of GNU Radio's channel models, beside the tests' generator's own, so
# that the receiver is not measured against its own generator alone:
#
#   bench/gr_channel.py CLEAN.wav DOPPLER_HZ DELAY_MS SNR_DB SEED AMPLITUDE OUT.wav FADED.wav
#
# CLEAN.wav is the generator's unfaded, noise-free file (mono, 16 bit) whose tone peaks at
# AMPLITUDE. Its analytic signal goes through selective_fading_model: two Rayleigh paths of half
# the power each, DELAY_MS apart, each a sum of sinusoids (Jakes' U-shaped Doppler spectrum; the
# generator's Watterson paths have a Gaussian one). The Doppler spread of ITU-R F.1487 is twice
# the standard deviation of the spectrum; Jakes' spectrum of largest shift fD has fD / sqrt(2),
# so fD = spread / sqrt(2) gives both the same spread. The real part is the faded audio
# (FADED.wav, no noise); white Gaussian noise at SNR_DB in 3 kHz (over the unfaded tone's power,
# as the generator states it) is added for OUT.wav. Prints "snr_db: MEASURED" as the generator
# does (the mean key-down power over the noise's).
import sys
import wave

import numpy as np
from gnuradio import blocks, channels, gr


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit(f"gr_channel: {path}: not mono 16-bit")
        rate = w.getframerate()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
    return data, rate


def write_wav(path, samples, rate):
    pcm = np.clip(np.round(samples * 32768.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def analytic(x):
    spectrum = np.fft.fft(x)
    h = np.zeros(len(x))
    h[0] = 1
    h[1:(len(x) + 1) // 2] = 2
    if len(x) % 2 == 0:
        h[len(x) // 2] = 1
    return np.fft.ifft(spectrum * h)


def main():
    if len(sys.argv) != 9:
        sys.exit("usage: gr_channel.py CLEAN.wav DOPPLER_HZ DELAY_MS SNR_DB SEED AMPLITUDE OUT.wav FADED.wav")
    clean_path, doppler, delay_ms, snr_db, seed, amplitude, out_path, faded_path = sys.argv[1:]
    doppler, delay_ms, snr_db, amplitude = float(doppler), float(delay_ms), float(snr_db), float(amplitude)
    seed = int(seed)
    x, rate = read_wav(clean_path)
    z = analytic(x).astype(np.complex64)
    f_d = doppler / np.sqrt(2)
    delay = delay_ms * 1e-3 * rate  # in samples; the model interpolates fractional ones
    ntaps = int(2 * np.ceil(delay) + 9)
    tb = gr.top_block()
    src = blocks.vector_source_c(z, False)
    # Each path of half the power: the mean power of the two together is the unfaded tone's.
    # The first path is undelayed: the model adds no lag of its own.
    fading = channels.selective_fading_model(8, f_d / rate, False, 0.0, 1000 + seed, [0.0, delay],
                                             [np.sqrt(0.5), np.sqrt(0.5)], ntaps)
    sink = blocks.vector_sink_c()
    tb.connect(src, fading, sink)
    tb.run()
    faded = np.array(sink.data(), dtype=np.complex128).real
    rng = np.random.default_rng(seed)
    unfaded_power = amplitude * amplitude / 2
    noise_in_3k = unfaded_power / 10 ** (snr_db / 10)
    sigma = np.sqrt(noise_in_3k * (rate / 2) / 3000)
    noise = rng.normal(0.0, sigma, len(faded))
    write_wav(faded_path, faded, rate)
    write_wav(out_path, faded + noise, rate)
    keyed = np.abs(x) > 0  # samples while the key is down (and its edges)
    power = np.mean(faded[keyed] ** 2) if keyed.any() else 0.0
    measured = np.mean(noise ** 2) * 3000 / (rate / 2)
    print(f"snr_db: {10 * np.log10(max(power, 1e-30) / measured):.2f}")


if __name__ == "__main__":
    main()
