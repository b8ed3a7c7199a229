#!/usr/bin/env python3
"""Search queries through HTTP against a running `leafpress --search`.

    http_queries.py PORT SITE_FOLDER [QUERIES]

Waits until the server says every page is indexed, then asks QUERIES
(default 600) searches of the JSON address on one kept-alive connection,
words taken from the site's own pages (one word, two words, a phrase, a
prefix), and prints the median and p99 of the time to the whole answer.
"""
import http.client
import json
import os
import random
import re
import sys
import time
import urllib.parse


def words_of_site(folder, files=200):
    rng = random.Random(42)
    pages = []
    for top, _, names in os.walk(folder):
        pages += [os.path.join(top, n) for n in names if n.endswith((".htm", ".html"))]
    words = []
    for page in rng.sample(pages, min(files, len(pages))):
        with open(page, encoding="utf-8", errors="replace") as f:
            text = re.sub(r"<script.*?</script>|<style.*?</style>|<[^>]*>", " ", f.read(), flags=re.S)
        words.append(re.findall(r"[a-z]{3,}", text))
    return rng, [w for w in words if len(w) > 3]


def queries(rng, words, count):
    made = []
    for i in range(count):
        page = rng.choice(words)
        at = rng.randrange(len(page) - 2)
        kind = i % 4
        if kind == 0:
            made.append(page[at])
        elif kind == 1:
            made.append(page[at] + " " + rng.choice(page))
        elif kind == 2:
            made.append('"' + page[at] + " " + page[at + 1] + '"')
        else:
            made.append(page[at][:3] + "*")
    return made


def ask(connection, text):
    connection.request("GET", "/.leafpress/search.json?q=" + urllib.parse.quote_plus(text))
    response = connection.getresponse()
    return json.loads(response.read())


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 600
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    started = time.monotonic()
    while True:
        answer = ask(connection, "x")
        if answer["total"] > 0 and answer["indexed"] == answer["total"]:
            break
        if time.monotonic() - started > 3600:
            sys.exit("not indexed within an hour")
        time.sleep(0.5)
    rng, words = words_of_site(folder)
    asked = queries(rng, words, count)
    times, hits = [], 0
    for text in asked:
        begun = time.perf_counter()
        answer = ask(connection, text)
        times.append((time.perf_counter() - begun) * 1000)
        hits += len(answer["results"])
    times.sort()
    print(f"{answer['total']} pages; {len(times)} queries through HTTP: median {times[len(times) // 2]:.2f} ms, "
          f"p99 {times[int(0.99 * (len(times) - 1))]:.2f} ms, max {times[-1]:.2f} ms ({hits / len(times):.1f} results each)")


if __name__ == "__main__":
    main()
