#!/usr/bin/python3
"""Headless Chromium through WebDriver for the survey tests.

Reads one JSON command per line on standard input and answers each with one
JSON line on standard output: {"ok": true, "result": ...} or
{"ok": false, "error": "..."}. The first line it writes is the answer to its
own start ({"ok": true, "result": "ready"}, or the reason it could not start).

Commands ("op" and its arguments):
  open url                 load a page (waits for it)
  type name text           clear the field named `name` and type `text`
  choose name value        click the radio button or check box of that name and value
  select name text         choose the entry of a list by its visible text
  submit                   click the page's submit button
  alert [wait]             the text of an open alert (accepted), or null
  source / url / title     the page's source, address or title
  script js                run JavaScript, its result
  wait_text text [wait]    wait until the page holds the text
  clear_cookies            forget the cookies of the page's site (a new respondent)
"""
import json
import sys
import tempfile


def answer(ok, value):
    key = "result" if ok else "error"
    sys.stdout.write(json.dumps({"ok": ok, key: value}, ensure_ascii=True) + "\n")
    sys.stdout.flush()


def main():
    try:
        from selenium import webdriver
        from selenium.common.exceptions import NoAlertPresentException, TimeoutException
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import Select, WebDriverWait
        from selenium.webdriver.support import expected_conditions
    except ImportError as e:
        answer(False, "python3-selenium is missing: %s" % e)
        return
    profile = tempfile.mkdtemp(prefix="orvalis-chromium-")
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--user-data-dir=" + profile, "--window-size=1200,900"):
        options.add_argument(argument)
    try:
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    except Exception as e:  # the browser or its driver cannot start here
        answer(False, "Chromium could not start: %s" % str(e).splitlines()[0])
        return
    driver.set_page_load_timeout(60)
    answer(True, "ready")
    try:
        for line in sys.stdin:
            if not line.strip():
                continue
            command = json.loads(line)
            op = command.get("op")
            try:
                result = None
                if op == "open":
                    driver.get(command["url"])
                    result = driver.current_url
                elif op == "type":
                    field = driver.find_element(By.NAME, command["name"])
                    field.clear()
                    field.send_keys(command["text"])
                elif op == "choose":
                    selector = 'input[name="%s"][value="%s"]' % (command["name"], command["value"])
                    driver.find_element(By.CSS_SELECTOR, selector).click()
                elif op == "select":
                    Select(driver.find_element(By.NAME, command["name"])).select_by_visible_text(command["text"])
                elif op == "submit":
                    driver.find_element(By.CSS_SELECTOR, 'input[type="submit"]').click()
                elif op == "alert":
                    try:
                        WebDriverWait(driver, float(command.get("wait", 2))).until(expected_conditions.alert_is_present())
                        alert = driver.switch_to.alert
                        result = alert.text
                        alert.accept()
                    except (TimeoutException, NoAlertPresentException):
                        result = None
                elif op == "source":
                    result = driver.page_source
                elif op == "url":
                    result = driver.current_url
                elif op == "title":
                    result = driver.title
                elif op == "script":
                    result = driver.execute_script(command["js"])
                elif op == "clear_cookies":
                    driver.delete_all_cookies()
                elif op == "wait_text":
                    text = command["text"]
                    WebDriverWait(driver, float(command.get("wait", 10))).until(lambda d: text in d.page_source)
                    result = True
                else:
                    raise ValueError("unknown command %r" % op)
                answer(True, result)
            except Exception as e:
                answer(False, "%s: %s" % (type(e).__name__, str(e).splitlines()[0] if str(e) else ""))
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
